#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The "Controllers" tab: nine control curves, each edited in a CurveEditorPanel
    (ui/curves/CurveEditorPanel.h). */
class ControllersTabComponent : public juce::Component
{
public:
    class CurveEditorPanel;
};
