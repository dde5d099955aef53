/*
 * Keeps the process-wide start-up values in file-local atomics that the setters replace and the
 * getters copy out. A text is held as a shared pointer to a constant string, so replacing it swaps
 * the pointer and never edits text a reader may be copying. The pipe-name suffix has no setter of
 * its own: it is derived whenever the window title is set.
 */
#include "common/StartupSettings.h"

#include <atomic>
#include <memory>

namespace startup
{
namespace
{
    using SharedText = std::shared_ptr<const juce::String>;

    // std::atomic<std::shared_ptr> is C++20; the free atomic functions give the same
    // whole-value exchange here.
    class AtomicText
    {
    public:
        void set (const juce::String& text) { std::atomic_store (&value, std::make_shared<const juce::String> (text)); }

        juce::String get() const
        {
            // Holding this pointer keeps the string alive during the copy even if set() replaces
            // it meanwhile; it is null until the first set().
            const auto copy = std::atomic_load (&value);
            return copy != nullptr ? *copy : juce::String();
        }

    private:
        SharedText value;
    };

    AtomicText windowTitle, pipeNameSuffix, notifyText;
    std::atomic<bool> noRestore { false }, minimised { false }, automation { false };
    // The atomic covers the pointer alone, not the life of the object behind it.
    std::atomic<juce::PropertiesFile*> standaloneSettings { nullptr };

    bool isUnsafeInSocketName (juce::juce_wchar c)
    {
        return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || juce::String ("\\/:*?\"<>|").containsChar (c);
    }
}

void resetStartupSettings()
{
    // This also empties the pipe-name suffix, which follows the title.
    setStartupWindowTitle ({});
    setStartupNotifyText ({});
    setStartupNoRestore (false);
    setStartupMinimised (false);
    setStartupAutomation (false);
}

juce::String sanitisePipeNameSuffix (const juce::String& title)
{
    juce::String safe;

    for (auto c : title.trim())
    {
        // "Take 1/2" becomes "Take 1_2".
        const auto mapped = isUnsafeInSocketName (c) ? (juce::juce_wchar) '_' : c;
        // Measured before appending, so a character that would cross the limit is left out whole:
        // with 63 bytes held, a two-byte character would make 65 and ends the loop.
        if (safe.getNumBytesAsUTF8() + juce::CharPointer_UTF8::getBytesRequiredFor (mapped) > (size_t) maxPipeNameSuffixBytes)
            break;
        safe << juce::String::charToString (mapped);
    }

    // Cutting may leave white space at the end.
    return safe.trimEnd();
}

void setStartupWindowTitle (const juce::String& title)
{
    windowTitle.set (title);
    pipeNameSuffix.set (sanitisePipeNameSuffix (title));
}

juce::String getStartupWindowTitle() { return windowTitle.get(); }
juce::String getStartupPipeNameSuffix() { return pipeNameSuffix.get(); }

void setStartupNotifyText (const juce::String& text) { notifyText.set (text); }
juce::String getStartupNotifyText() { return notifyText.get(); }

void setStartupNoRestore (bool shouldSkipRestore) { noRestore.exchange (shouldSkipRestore); }
bool isStartupNoRestore() { return noRestore.load(); }

void setStartupMinimised (bool shouldBeMinimised) { minimised.exchange (shouldBeMinimised); }
bool isStartupMinimised() { return minimised.load(); }

void setStartupAutomation (bool shouldAutomate) { automation.exchange (shouldAutomate); }
bool isStartupAutomation() { return automation.load(); }

void setStandaloneSettings (juce::PropertiesFile* settings) { standaloneSettings.store (settings); }
juce::PropertiesFile* getStandaloneSettings() { return standaloneSettings.load(); }
}
