// A program that starts an audition and then waits to be killed: the audition tests end it
// with SIGKILL and check what the next manager makes of its backup.
//
//   fellmoor_audition_child <system folder> [quit]
//
// Writes "auditioning" on its own line once the backup is on disk and a preset is loaded. With
// "quit" it then closes the manager, as a closed editor does, and ends as a host that quits.

#include "persistence/PresetDirectory.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/presets/PresetAuditionManager.h"
#include "processor/ProcessorStateStore.h"

#include <cstdio>
#include <memory>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc != 2 && ! (argc == 3 && juce::String (argv[2]) == "quit"))
        return 2;

    juce::ScopedJuceInitialiser_GUI juce;

    CorvaneAudioProcessor processor;
    processor.getStateStore().setShiftKeyReader ([] { return false; });
    processor.setToolbarPlayEnabled (false);

    for (auto [id, value] : { std::pair { "fine_tune_1", 0.66f }, std::pair { "filter_resonance_2", 0.33f } })
        processor.getParameters().getParameter (id)->setValueNotifyingHost (value);

    PresetDirectory directory;
    auto manager = std::make_unique<PresetAuditionManager> (processor, directory, juce::String (argv[1]));
    manager->setEditingPresetName ("Child Work");
    manager->markPresetModified();
    manager->next();

    if (! manager->isAuditioning())
        return 1;

    std::fputs ("auditioning\n", stdout);
    std::fflush (stdout);

    if (argc == 3)
    {
        manager.reset();
        return 0;
    }

    for (;;)
        ::pause();
}
