/*
 * Opens and destroys three editors in turn on one processor while a second thread keeps calling
 * processBlock. Each editor goes with its messages still showing and a callback still queued, and
 * the message loop runs only after the last one.
 */
#include "processor/CorvaneAudioProcessor.h"
#include "support/MessagePump.h"
#include "support/TestSupport.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace editorleaktest
{
TEST (EditorLeaks, ThreeEditorsOpenedAndClosedWhileAudioRunsFreeEverything)
{
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<juce::AudioProcessor> owned (createPluginFilter());
    auto& processor = dynamic_cast<CorvaneAudioProcessor&> (*owned);
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (running.load())
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    for (int cycle = 0; cycle < 3; ++cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto* ours = dynamic_cast<CorvaneAudioProcessorEditor*> (editor.get());
        ASSERT_NE (ours, nullptr);

        // These are left open on purpose, so the editor's destructor has to take them down.
        ours->showMessage ("Title", "Message");
        ours->showPersistentNotification ("A notice");
        if (auto* overlay = ours->getNotificationOverlay())
            overlay->show ("Saved");

        // Posted work waits for the message loop, which runs only after the editor has gone.
        juce::Component::SafePointer<CorvaneAudioProcessorEditor> weak (ours);
        juce::MessageManager::callAsync ([weak] { if (weak != nullptr) weak->notifyCurrentTabShown(); });
        ours->setUiZoom (1.5f);
        editor.reset();
    }

    // Runs the callbacks queued in all three rounds; each finds its weak pointer null and does
    // nothing.
    testsupport::pumpMessagesFor (50);
    running.store (false);
    // The audio thread uses the processor, so it must have ended before the resources are
    // released.
    audio.join();
    processor.releaseResources();
}
} // namespace
