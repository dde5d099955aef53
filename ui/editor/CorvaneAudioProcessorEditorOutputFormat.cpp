// The editor's output-format prompt: when the host hands over plain channels that several
// known layouts could be, the user says which one they are.

#include "ui/editor/CorvaneAudioProcessorEditor.h"

#include "processor/CorvaneAudioProcessor.h"
#include "processor/OutputBusLayout.h"

// Asks only when the set matches no known layout, at least two layouts share its width, and that
// width is not the one last dealt with. An unnamed 8-channel set with three candidates prompts,
// but not if lastPromptedWidth is already 8. An empty set never does.
bool CorvaneAudioProcessorEditor::wouldPromptForOutputFormat (const juce::AudioChannelSet& set, int lastPromptedWidth)
{
    const auto width = set.size();
    if (width <= 0)
        return false;

    sablor::ChannelLayoutType known;
    return ! sablor::findChannelLayoutType (set, known) && sablor::countChannelLayoutsOfWidth (width) >= 2
           && width != lastPromptedWidth;
}

// Without an output bus this is an empty set of width 0, which keeps the automatic prompt closed.
juce::AudioChannelSet CorvaneAudioProcessorEditor::getMainOutputChannelSet() const
{
    return audioProcessor.getBus (false, 0) != nullptr ? audioProcessor.getChannelLayoutOfBus (false, 0)
                                                       : juce::AudioChannelSet();
}

// Listens for later changes, then checks once for the layout already in place, which would send no
// notification. The id is kept so that the listener can be identified later.
void CorvaneAudioProcessorEditor::registerOutputFormatPrompt()
{
    juce::Component::SafePointer<CorvaneAudioProcessorEditor> self (this);
    channelLayoutListenerId = audioProcessor.addChannelLayoutListener ([self] (const sablor::ChannelLayoutInfo& info)
    {
        if (self != nullptr)
            self->onOutputLayoutChanged (info);
    });

    showOutputFormatPrompt (false);
}

// The passed info is ignored: the posted check reads the bus again, so after several quick changes
// it judges the layout then in force.
void CorvaneAudioProcessorEditor::onOutputLayoutChanged (const sablor::ChannelLayoutInfo&)
{
    // Evaluated after the processor's notification has finished walking its list.
    juce::Component::SafePointer<CorvaneAudioProcessorEditor> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr)
            self->showOutputFormatPrompt (false);
    });
}

// Opens, refills or removes the prompt. A user request skips the ambiguity test; an automatic
// check removes a prompt that is no longer needed. A prompt already open is reused with its
// handlers and only filled anew.
void CorvaneAudioProcessorEditor::showOutputFormatPrompt (bool userRequested)
{
    const auto set = getMainOutputChannelSet();
    const auto width = set.size();

    if (! userRequested && ! wouldPromptForOutputFormat (set, audioProcessor.getOutputBusLayout().getUserOutputLayout().busChannelCount))
    {
        if (outputLayoutPrompt != nullptr)
        {
            // Deleting at once is possible here because automatic checks come from registration or
            // a posted message, not from the prompt's own callbacks.
            outputLayoutPrompt.reset();
            resized();
        }
        return;
    }

    if (outputLayoutPrompt == nullptr)
    {
        outputLayoutPrompt = std::make_unique<corvane::OutputLayoutPrompt> (audioProcessor.getEditorSide().getResourceManager());

        // The handlers run inside the prompt's own box and button callbacks: each resolves the
        // editor first and leaves the prompt's deletion until the callback has returned.
        juce::Component::SafePointer<CorvaneAudioProcessorEditor> self (this);
        outputLayoutPrompt->onLayoutChosen = [self] (sablor::ChannelLayoutType type)
        {
            auto* editor = self.getComponent();
            if (editor == nullptr)
                return;

            editor->audioProcessor.setUserOutputLayout ((int) type);
            editor->closeOutputLayoutPrompt();
        };
        // Records the present channel width without choosing a layout type. The width is read at
        // the click, not when the prompt was made.
        outputLayoutPrompt->onKeepCurrent = [self]
        {
            auto* editor = self.getComponent();
            if (editor == nullptr)
                return;

            editor->audioProcessor.getOutputBusLayout().setUserOutputLayoutBusWidth (editor->getMainOutputChannelSet().size());
            editor->closeOutputLayoutPrompt();
        };

        addAndMakeVisible (*outputLayoutPrompt);
    }

    // Runs on every opening, so a prompt that was already up shows the new width. The layout
    // follows because the prompt's height depends on its question.
    outputLayoutPrompt->fill (width, audioProcessor.getOutputBusLayout().getCurrentLayoutType(), audioProcessor.getOutputBusLayout().isOutputNamedLayout());
    resized();
}

void CorvaneAudioProcessorEditor::closeOutputLayoutPrompt()
{
    if (outputLayoutPrompt == nullptr)
        return;

    // Ownership moves to a shared pointer, which the copyable callback below can hold. The member
    // is null from here on, so resized skips the prompt and a new one can be made before the old
    // one is freed.
    std::shared_ptr<corvane::OutputLayoutPrompt> closing (outputLayoutPrompt.release());
    closing->setVisible (false);
    removeChildComponent (closing.get());

    resized();

    // Freed with the message (also when it is never delivered).
    juce::MessageManager::callAsync ([closing] {});
}

// Called from resized. The prompt is given its width first, then asked for its question's height,
// from which the final height is built. With a window of 600 and a gap of 10 the width is 580,
// unless the minimum is larger.
void CorvaneAudioProcessorEditor::layoutOutputLayoutPrompt()
{
    if (outputLayoutPrompt == nullptr)
        return;

    const auto W = getWidth();
    const auto m = makeDialogMetrics (W);

    outputLayoutPrompt->setBounds (m.gap, m.gap, juce::jmax (m.minimumWidth, W - 2 * m.gap), m.minimumHeight);
    outputLayoutPrompt->setSize (outputLayoutPrompt->getWidth(),
                                 m.titleHeight / 2 + outputLayoutPrompt->getQuestionHeight (m) + 4 * m.gap
                                     + 2 * (m.gap / 2) + m.buttonHeight);
    // Raised above the other children without taking keyboard focus.
    outputLayoutPrompt->toFront (false);
}

// Opens the prompt as a user request, so it appears even for an unambiguous layout, then reports
// the state after opening.
juce::var CorvaneAudioProcessorEditor::openOutputFormatPromptForTool()
{
    showOutputFormatPrompt (true);

    const auto width = getMainOutputChannelSet().size();
    auto* state = new juce::DynamicObject();
    state->setProperty ("channel_count", width);
    state->setProperty ("host_specified", audioProcessor.getOutputBusLayout().isOutputNamedLayout());
    state->setProperty ("layouts_at_this_width", sablor::countChannelLayoutsOfWidth (width));
    state->setProperty ("shown", outputLayoutPrompt != nullptr);

    if (outputLayoutPrompt != nullptr)
        state->setProperty ("prompt", outputLayoutPrompt->getState());

    // The var takes a counted reference to the object, which is freed when the last reference
    // goes.
    return juce::var (state);
}
