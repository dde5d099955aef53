// The update check as the user sees it: a progress dialog that can cancel the check, then one
// of three result dialogs.

#include "ui/editor/CorvaneAudioProcessorEditor.h"

#include "common/Log.h"
#include "common/platform/UrlLauncher.h"
#include "processor/CorvaneAudioProcessor.h"

namespace
{
// Joins the shared prefix and a suffix: "close" becomes
// "$locales.application_toolbar.update_check.close".
juce::String updateKey (const char* suffix)
{
    return juce::String ("$locales.application_toolbar.update_check.") + suffix;
}
} // namespace

// A non-null updateChecker doubles as the "check running" mark, so a second request during a check
// is ignored. Both discardUpdateCheck and showUpdateCheckResult reset it, which allows the next
// check.
void CorvaneAudioProcessorEditor::checkForUpdates()
{
    if (updateChecker != nullptr)
        return;

    progressDialog = std::make_unique<ProgressDialog> (
        audioProcessor, localise (updateKey ("checking_title"), juce::String::fromUTF8 ("Checking for updates\xe2\x80\xa6")),
        localise (updateKey ("checking_message"), "Checking for a newer version of Fellmoor."));

    juce::Component::SafePointer<CorvaneAudioProcessorEditor> self (this);
    progressDialog->setCancelButton (localise (updateKey ("cancel"), "Cancel"), [self]
    {
        if (self != nullptr)
            self->cancelUpdateCheck();
    });
    progressDialog->show (this);

    // Each check captures its own number. If check 1 is cancelled and check 2 started, a late
    // result from check 1 compares 1 with the current 2 and is dropped, although updateChecker is
    // non-null again.
    const auto serial = ++updateCheckSerial;
    updateChecker = UpdateChecker::create ([self, serial] (UpdateChecker::Result result)
    {
        // A check given up in the meantime reports nothing, even when its result was
        // already on its way.
        if (self != nullptr && self->updateCheckSerial == serial && self->updateChecker != nullptr
            && ! self->updateChecker->isCancelled())
            self->showUpdateCheckResult (result);
    });

    // The thread starts only after the member is assigned, because the result callback drops its
    // result when updateChecker is null.
    if (updateChecker != nullptr)
        updateChecker->startThread();
}

// Runs inside the progress dialog's own cancel callback. Destroying the dialog here would delete
// the callback while it executes, so the clean-up is posted to the message loop. Until it runs,
// the checker's cancelled state keeps a late result from being shown.
void CorvaneAudioProcessorEditor::cancelUpdateCheck()
{
    if (updateChecker != nullptr)
        updateChecker->cancel();

    juce::Component::SafePointer<CorvaneAudioProcessorEditor> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr)
            self->discardUpdateCheck();
    });
}

void CorvaneAudioProcessorEditor::discardUpdateCheck()
{
    updateChecker.reset();
    progressDialog.reset();
}

// Takes the result by value, so it stays readable after the checker that produced it is destroyed.
// The progress dialog goes first, leaving the screen to one of the result dialogs.
void CorvaneAudioProcessorEditor::showUpdateCheckResult (UpdateChecker::Result result)
{
    progressDialog.reset();
    updateChecker.reset();

    const auto closeText = localise (updateKey ("close"), "Close");
    juce::Component::SafePointer<CorvaneAudioProcessorEditor> self (this);

    // State 1 offers the download and returns; below, 0 means up to date, and any other value is
    // shown as a failed check.
    if (result.state == 1)
    {
        // The version comes from the network: it fills the field as plain text, nothing more.
        const auto message = localise (updateKey ("available_message"), "A new version of Fellmoor is available: {version}.")
                                 .replace ("{version}", makeDisplayableVersionText (result.version));

        confirmationDialog = std::make_unique<ConfirmationDialog> (
            audioProcessor, localise (updateKey ("available_title"), "A new version is available"), message,
            localise (updateKey ("go_to_downloads"), juce::String::fromUTF8 ("Go to downloads\xe2\x80\xa6")), closeText);
        // The dialogs' callbacks hold a SafePointer, so one that runs after the editor is deleted
        // does nothing.
        confirmationDialog->setOnConfirm ([self]
        {
            if (self != nullptr)
                self->openDownloadsPage();
        });
        confirmationDialog->setOnCancel ([self]
        {
            if (self != nullptr)
                self->confirmationDialog.reset();
        });
        confirmationDialog->show (this);
        return;
    }

    const bool upToDate = result.state == 0;
    messageDialog = std::make_unique<MessageDialog> (
        audioProcessor,
        upToDate ? localise (updateKey ("latest_title"), "You are up to date")
                 : localise (updateKey ("failed_title"), juce::String::fromUTF8 ("Couldn\xe2\x80\x99t check for updates")),
        upToDate ? localise (updateKey ("latest_message"), "You are using the latest version of Fellmoor.")
                 : localise (updateKey ("failed_message"), "Please check your internet connection and try again."),
        closeText);
    messageDialog->onClose = [self]
    {
        if (self != nullptr)
            self->messageDialog.reset();
    };
    messageDialog->show (this);
}

// Expects the configured site without a scheme, since the scheme and the path are added here. A
// site that is empty after trimming is logged and nothing is opened.
void CorvaneAudioProcessorEditor::openDownloadsPage()
{
    const auto site = UpdateChecker::releaseSite().trim();
    if (site.isEmpty())
    {
        logError ("No release site is configured for the downloads page", "CorvaneAudioProcessorEditor");
        return;
    }

    const auto url = "https://" + site + "/releases";
    // A set openUrl takes the place of the normal browser launch. The conditional yields a
    // temporary function object, and binding it to a const reference keeps it alive until the
    // method ends.
    const auto& open = openUrl ? openUrl : std::function<bool (const juce::String&)> (openUrlInBrowser);
    if (! open (url))
        logError ("Could not open " + url, "CorvaneAudioProcessorEditor");
}
