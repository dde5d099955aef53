// A program that starts an audition and then waits to be killed: the audition tests end it
// with SIGKILL and check what the next manager makes of its backup.
//
//   fellmoor_audition_child <system folder>
//
// Writes "auditioning" on its own line once the backup is on disk and a preset is loaded.

#include "persistence/PresetDirectory.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/presets/PresetAuditionManager.h"

#include <cstdio>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;

    juce::ScopedJuceInitialiser_GUI juce;

    CorvaneAudioProcessor processor;
    processor.setShiftKeyReader ([] { return false; });
    processor.setToolbarPlayEnabled (false);

    for (auto [id, value] : { std::pair { "fine_tune_1", 0.66f }, std::pair { "filter_resonance_2", 0.33f } })
        processor.getParameters().getParameter (id)->setValueNotifyingHost (value);

    PresetDirectory directory;
    PresetAuditionManager manager (processor, directory, juce::String (argv[1]));
    manager.setEditingPresetName ("Child Work");
    manager.markPresetModified();
    manager.next();

    if (! manager.isAuditioning())
        return 1;

    std::fputs ("auditioning\n", stdout);
    std::fflush (stdout);

    for (;;)
        ::pause();
}
