#pragma once

#include "persistence/FileOperationResult.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class ConfirmationDialog;
class CorvaneAudioProcessor;
class MessageDialog;

/** Saving a panel's content to a file and loading it back through the file dialog: the
    dialog folder, the extension fix-up, the question before replacing a renamed file, a
    dialog when a save fails and a log line when a load fails. A member of its owner panel,
    declared after the slots it fills, so a dialog answered after the panel is gone does
    nothing. Message thread only. */
class PanelFileFlow
{
public:
    /** What differs between the kinds of file. */
    struct Kind
    {
        juce::String extension;               // without the dot
        juce::String localePrefix;            // e.g. "$locales.vortane."
        juce::String saveTitle, loadTitle;    // fallbacks of the dialog titles
        juce::String noun;                    // names the content in log lines
        const char* logContext = "";
        std::function<juce::File()> lastFolder, defaultFolder;
        std::function<void (const juce::File&)> rememberFolder;
        std::function<juce::String (const juce::String& key, const juce::String& fallback)> localise;
        std::function<FileOperationResult (const juce::File&)> write;
        /** Reads the file and, when that worked, takes it into the panel. */
        std::function<FileOperationResult (const juce::File&)> read;
    };

    /** The owner's chooser and dialogs, which its tests inspect. */
    struct Slots
    {
        std::shared_ptr<juce::FileChooser>& chooser;
        std::unique_ptr<ConfirmationDialog>& replaceDialog;
        std::unique_ptr<MessageDialog>& messageDialog;
    };

    PanelFileFlow (juce::Component& owner, CorvaneAudioProcessor& processor, Slots slots, Kind kind);

    /** Asks for a file to save to, starting at that name in the dialog folder. */
    void save (const juce::String& defaultFileName);
    void load();

    /** The stored folder, or the default one when none is stored; created when missing. */
    juce::File dialogFolder() const;

private:
    juce::String text (const char* key, const juce::String& fallback) const;
    void saveChosenFile (const juce::File& chosen);
    void writeFile (const juce::File& file);
    void loadChosenFile (const juce::File& chosen);

    juce::Component& owner;
    CorvaneAudioProcessor& processor;
    Slots slots;
    Kind kind;

    JUCE_DECLARE_NON_COPYABLE (PanelFileFlow)
};
