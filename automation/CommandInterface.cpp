/*
 * Takes automation requests from the socket thread to the thread they may run on. The constructor
 * picks a socket name and starts a CommandPipeServer, whose thread calls handlePipeRequest with
 * each request text. That either answers at once or posts a message and blocks until
 * runPendingCall has led to a reply or the time-out passes. The two threads share a PendingCall;
 * callLock guards the waiting call and the closing flag. Destruction must drop the token and wake
 * the waiting thread before it stops the server.
 */
#include "automation/CommandInterface.h"

#include "automation/InstanceTools.h"
#include "automation/platform/LocalSocket.h"
#include "common/Log.h"
#include "common/StartupSettings.h"
#include "persistence/PresetLibrary.h"

namespace
{
    constexpr int lastNumberedPipe = 32;
    const char* const pipeBaseName = "corvane";

    /** Carries one request to the message thread. It runs only while the interface lives. */
    class PendingCallMessage : public juce::MessageManager::MessageBase
    {
    public:
        PendingCallMessage (CommandInterface& owner, std::weak_ptr<int> token, juce::String text,
                            std::shared_ptr<PendingCall> pendingCall)
            : interface (owner), alive (std::move (token)), requestText (std::move (text)), call (std::move (pendingCall))
        {
        }

        void messageCallback() override
        {
            // Runs on the message thread. The interface must be destroyed on that thread too, so
            // that it cannot go between this check and the call.
            if (alive.lock() != nullptr)
                interface.runPendingCall (requestText, call);
        }

    private:
        CommandInterface& interface;
        std::weak_ptr<int> alive;
        const juce::String requestText;
        const std::shared_ptr<PendingCall> call;
    };

    // Text that does not parse gives an empty command, which matches no pipe thread command and
    // therefore takes the message thread route.
    juce::String commandOf (const juce::String& requestText)
    {
        juce::var request;
        return CommandInterface::parseRequest (requestText, request) ? request["command"].toString() : juce::String();
    }
}

CommandInterface::CommandInterface (juce::Component& editorComponent, CorvaneAudioProcessor& p, PresetBrowserModel& model,
                                    std::string& dataFolder, WidgetWireRegistry& registry, int messageTimeoutMs,
                                    int stopTimeout)
    : editor (editorComponent),
      processor (p),
      wireRegistry (registry),
      presetBrowserModel (model),
      presetBrowserDataFolder (dataFolder),
      editorRef (&editorComponent),
      messageThreadTimeoutMs (messageTimeoutMs),
      stopTimeoutMs (stopTimeout)
{
    choosePipeName();
}

CommandInterface::~CommandInterface()
{
    // Queued requests find the token gone; a request the pipe thread waits for ends now.
    aliveToken.reset();
    // Must come before stop: by default a request waits up to 10000 ms, but stop allows the thread
    // 3000 ms, so a thread still waiting for a reply would overrun it.
    abandonWaitingCall();

    if (pipeServer != nullptr)
        pipeServer->stop();

    pipeServer.reset();
}

void CommandInterface::abandonWaitingCall()
{
    // Setting the flag and looking for a waiting call happen under one lock, as do the test and
    // the registration in handlePipeRequest. A request therefore either sees closing or is found
    // here; it cannot slip in between and wait in vain.
    const std::lock_guard<std::mutex> lock (callLock);
    closing = true;

    if (waitingCall != nullptr)
    {
        waitingCall->abandoned.store (true);
        waitingCall->done.signal();
    }
}

//==============================================================================
juce::String CommandInterface::sanitisePipeSuffix (const juce::String& text)
{
    return startup::sanitisePipeNameSuffix (text);
}

juce::String CommandInterface::numberedPipeName (int n)
{
    return n <= 1 ? juce::String (pipeBaseName) : juce::String (pipeBaseName) + "-" + juce::String (n);
}

bool CommandInterface::isServing() const
{
    return pipeServer != nullptr && pipeServer->isThreadRunning();
}

bool CommandInterface::startServer (const juce::String& logicalName)
{
    pipeName = socketFolder + "/" + logicalName;
    // The server of the previous try goes first; its destructor stops its thread and releases its
    // socket before another name is claimed.
    pipeServer.reset();

    CommandPipeServer::Limits limits;
    limits.stopTimeoutMs = stopTimeoutMs;

    pipeServer = std::make_unique<CommandPipeServer> (
        pipeName, [this] (const juce::String& text, ReplyCallback reply) { handlePipeRequest (text, std::move (reply)); },
        limits);

    // True can also mean that the thread runs but has yet to claim the socket, as the server goes
    // on trying after some failures.
    return pipeServer->start();
}

void CommandInterface::choosePipeName()
{
    socketFolder = juce::String (localsocket::defaultFolder());

    std::string folderError;
    if (! localsocket::prepareFolder (socketFolder.toStdString(), folderError))
    {
        // The name is filled in although nothing is served, so getPipeName still has a path to
        // show.
        pipeName = socketFolder + "/" + pipeBaseName;
        logError ("CommandInterface: no command pipe (" + juce::String (folderError) + ")");
        return;
    }

    // Set only by the standalone program's --title; the plug-in keeps it empty.
    const auto suffix = startup::getStartupPipeNameSuffix();
    const auto base = suffix.isNotEmpty() ? juce::String (pipeBaseName) + "-" + suffix : juce::String (pipeBaseName);

    // A taken name is tried again with a number; a title's is not: a script reaches the
    // instance it named by that name, so a second one with the same title serves none.
    const int lastTried = suffix.isNotEmpty() ? 1 : lastNumberedPipe;
    // Without a suffix the tries are corvane, corvane-2 and so on up to corvane-32. With the
    // suffix "Live" there is one try, corvane-Live. The first server that starts ends the search.
    for (int n = 1; n <= lastTried; ++n)
        if (startServer (n == 1 ? base : base + "-" + juce::String (n)))
            return;

    logError ("CommandInterface: no free command pipe (last tried " + pipeName + ")");
}

//==============================================================================
bool CommandInterface::isPipeThreadCommand (const juce::String& command)
{
    // Keep these names in step with the branches of executeOnPipeThread: a name that stands here
    // alone gets the error reply at the end of that method.
    return command == "get_instance_info" || command == "get_output_layout_state" || command == "get_bus_negotiation";
}

void CommandInterface::executeOnPipeThread (const juce::String& requestText, ReplyCallback reply)
{
    const auto command = commandOf (requestText);
    const juce::var noRequest;

    if (command == "get_instance_info")
        instancetools::getInstanceInfo (*this, noRequest, std::move (reply));
    else if (command == "get_output_layout_state")
        instancetools::getOutputLayoutState (*this, noRequest, std::move (reply));
    else if (command == "get_bus_negotiation")
        instancetools::getBusNegotiation (*this, noRequest, std::move (reply));
    else
        reply (makeResponse (false, "Command '" + command
                                        + "' was routed to the pipe thread but has no off-message-thread implementation."));
}

void CommandInterface::handlePipeRequest (const juce::String& requestText, ReplyCallback reply)
{
    if (isPipeThreadCommand (commandOf (requestText)))
    {
        // The callback writes into a local by reference, so these handlers must reply before they
        // return and must not keep the callback for later.
        juce::var result;
        executeOnPipeThread (requestText, [&result] (const juce::var& value) { result = value; });
        reply (result);
        return;
    }

    auto call = std::make_shared<PendingCall>();
    {
        const std::lock_guard<std::mutex> lock (callLock);
        if (closing)
        {
            // An empty reply ends the request at once. Posting it would be useless, since the
            // token is dropped before closing is set.
            reply (juce::var());
            return;
        }
        // Registered before the message is posted, so that the destructor can find and wake this
        // call from the first moment of the wait.
        waitingCall = call;
    }

    // The message queue owns the message once it is posted, so the pointer must not be used
    // afterwards. Call and text travel with it and outlast this method if the wait times out.
    auto* message = new PendingCallMessage (*this, aliveWatch, requestText, call);
    message->post();

    const auto answered = call->done.wait (messageThreadTimeoutMs);

    {
        const std::lock_guard<std::mutex> lock (callLock);
        waitingCall.reset();
    }

    // Also true when the destructor or a vanished editor signalled the event; the result is then
    // still void. The result is read after the signal and never after a time-out, when the message
    // thread might be writing it.
    if (answered)
    {
        reply (call->result);
        return;
    }

    // Stops a request that has not begun. One that is already running finishes, and its late reply
    // goes no further than the shared call.
    call->abandoned.store (true);

    auto* timedOut = new juce::DynamicObject();
    timedOut->setProperty ("success", false);
    timedOut->setProperty ("error", "Timed out waiting for the message thread. If this command was sent from a host "
                                    "script, that script IS the message thread and cannot be blocked waiting on itself.");
    reply (juce::var (timedOut));
}

void CommandInterface::runPendingCall (const juce::String& requestText, const std::shared_ptr<PendingCall>& call)
{
    if (call->abandoned.load())
        return;

    if (editorRef == nullptr)
    {
        call->done.signal();
        return;
    }

    // The callback shares ownership of the call, so a handler may keep it and answer after
    // executeCommand has returned, as handleWaitForIdle does.
    executeCommand (requestText, [call] (const juce::var& value)
    {
        // Exactly one reply counts; one after the pipe thread gave up is dropped with the call.
        if (call->replied.exchange (true))
            return;

        // Store first, signal second: the signal lets the pipe thread read the result.
        call->result = value;
        call->done.signal();
    });
}

juce::var CommandInterface::makeResponse (bool success, const juce::String& text)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("success", success);

    if (text.isNotEmpty())
        object->setProperty (success ? "message" : "error", text);

    return juce::var (object);
}
