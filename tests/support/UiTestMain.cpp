#include "ui/editor/EditorWidgetTypes.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

// The test thread is JUCE's message thread for the whole run. Tests build surfaces without an
// editor, so the program's start-up registers the widget types as the editor's does.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    registerEditorWidgetTypes();
    return RUN_ALL_TESTS();
}
