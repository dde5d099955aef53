#pragma once

#include "automation/CommandPipeServer.h"
#include "persistence/PresetDirectory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CorvaneAudioProcessor;
class PresetAuditionManager;
class PresetBrowserModel;
class PresetBrowserTabComponent;
class PresetLibrary;
class WidgetWireRegistry;

/** One request waiting for the message thread; shared by the pipe thread, the posted message
    and the reply callback the handler gets. */
struct PendingCall
{
    juce::var result;                // written before done is signalled
    juce::WaitableEvent done;        // automatic reset
    std::atomic<bool> abandoned { false };
    std::atomic<bool> replied { false };
};

/** The automation interface of one editor: serves its own socket, runs three commands on the
    pipe thread and hands every other request to the message thread, where executeCommand
    finds the command's handler. Created by the editor after its tabs exist; lives as long as
    the editor. */
class CommandInterface
{
public:
    CommandInterface (juce::Component& editor, CorvaneAudioProcessor& processor, PresetBrowserModel& presetBrowserModel,
                      std::string& presetBrowserDataFolder, WidgetWireRegistry& wireRegistry,
                      int messageThreadTimeoutMs = 10000, int stopTimeoutMs = 3000);
    ~CommandInterface();

    //==============================================================================
    /** The pipe thread's handler: routes one request text. */
    void handlePipeRequest (const juce::String& requestText, ReplyCallback reply);
    /** Answers the commands that never wait for the message thread. */
    void executeOnPipeThread (const juce::String& requestText, ReplyCallback reply);
    static bool isPipeThreadCommand (const juce::String& command);

    /** Message thread: runs a posted request unless it was abandoned. */
    void runPendingCall (const juce::String& requestText, const std::shared_ptr<PendingCall>& call);

    /** The request object of a text; false for text that is not a JSON object (or nests too
        deep to be parsed safely). */
    static bool parseRequest (const juce::String& requestText, juce::var& request);
    /** Whether the table has a row of that exact name. */
    static bool isKnownCommand (const juce::String& command);

    /** Message thread: parses the request and calls its command's handler. */
    void executeCommand (const juce::String& requestText, ReplyCallback reply);

    /** Suffix of a socket name from a window title: the characters a file name cannot hold on
        some system, control characters too, become "_"; white space is trimmed; the result is
        cut at a character boundary to fit a socket path. */
    static juce::String sanitisePipeSuffix (const juce::String& text);

    /** The logical name of the numbered variant n (1: the base name). */
    static juce::String numberedPipeName (int n);

    //==============================================================================
    /** The full socket path served (or last tried). */
    const juce::String& getPipeName() const noexcept { return pipeName; }
    bool isServing() const;

    /** The number of commands and their names in the order the help reply lists them. */
    static int getNumCommands();
    static juce::String getCommandName (int index);

    //==============================================================================
    juce::Component& editor;
    CorvaneAudioProcessor& processor;
    WidgetWireRegistry& wireRegistry;

    std::function<void()> reloadCallback;
    PresetBrowserModel& presetBrowserModel;
    std::string& presetBrowserDataFolder;
    PresetBrowserTabComponent* presetBrowserTab = nullptr;
    PresetAuditionManager* auditionManager = nullptr;

    /** The editor's preset library, set by the editor: the preset tools then scan, save and
        load through its scanner and its files, which the browser tab and the audition share. */
    PresetLibrary* presetLibrary = nullptr;
    /** The library's scanner; without a library, that of a library of the interface's own
        over its tag store, made at the first call. */
    PresetDirectory& getPresetDirectory();

    int layerCopySource = -1;
    int curveCopySource = -1;
    juce::ValueTree copiedCurveState;

    /** Deeper requests are refused before they are parsed: the parser recurses per level. */
    static constexpr int maximumRequestNesting = 64;

    /** The plain reply: "success", then "message" or "error" when the text is not empty. */
    static juce::var makeResponse (bool success, const juce::String& text = {});

    //==============================================================================
    void handleHelp (ReplyCallback reply);
    void handleReloadResources (ReplyCallback reply);
    void handleQuit (ReplyCallback reply);

private:
    void choosePipeName();
    bool startServer (const juce::String& logicalName);
    void abandonWaitingCall();

    juce::String pipeName;
    std::unique_ptr<CommandPipeServer> pipeServer;
    juce::Component::SafePointer<juce::Component> editorRef;
    std::unique_ptr<PresetLibrary> ownLibrary;

    const int messageThreadTimeoutMs;
    const int stopTimeoutMs;
    juce::String socketFolder;

    // Posted messages run only while the token lives. The pipe thread copies only the
    // watcher, which is never assigned, so the destructor can drop the token meanwhile.
    std::shared_ptr<int> aliveToken = std::make_shared<int> (0);
    const std::weak_ptr<int> aliveWatch { aliveToken };

    std::mutex callLock;
    std::shared_ptr<PendingCall> waitingCall; // the pipe thread's, while it waits
    bool closing = false;

    JUCE_DECLARE_NON_COPYABLE (CommandInterface)
};

/** "1-" and the layer count: the layer range the help texts and layer errors name. */
juce::String layerRangeText();
