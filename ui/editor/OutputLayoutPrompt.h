#pragma once

#include "engine/ChannelLayouts.h"
#include "ui/editor/EditorUtilities.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class ResourceManager;

namespace corvane
{

/** The panel across the top of the editor that asks which speaker layout an ambiguous output
    bus carries: a title, a question, a box of the layouts that fit the bus and one dismiss
    button. It only reports the answer; the editor acts on it. Message thread only. */
class OutputLayoutPrompt : public juce::Component
{
public:
    /** Texts are localised through the manager's resolver of the moment; without one they
        are the English fallbacks. */
    explicit OutputLayoutPrompt (std::shared_ptr<ResourceManager> resources);
    ~OutputLayoutPrompt() override;

    std::function<void (sablor::ChannelLayoutType)> onLayoutChosen;
    std::function<void()> onKeepCurrent;

    /** Offers every known layout of at most `width` channels, selects the current one (no
        change notification) and sets the question and button texts. */
    void fill (int width, sablor::ChannelLayoutType current, bool hostSpecified);

    /** The resolved text when it is neither empty nor the key, else the fallback. */
    juce::String localise (const juce::String& key, const juce::String& fallback) const;
    /** The box's text for a layout, e.g. "5.1 (5 of 6 channels used)". */
    juce::String makeItemText (sablor::ChannelLayoutType type) const;

    /** The height the question needs at the prompt's current width: one to three lines. */
    int getQuestionHeight (const DialogMetrics& metrics) const;

    /** The state object of the automation tools. */
    juce::var getState() const;

    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::Label& getTitleLabel() const noexcept { return titleLabel; }
    const juce::Label& getQuestionLabel() const noexcept { return questionLabel; }
    juce::ComboBox& getLayoutBox() noexcept { return layoutBox; }
    juce::TextButton& getDismissButton() noexcept { return dismissButton; }
    const std::vector<int>& getLayoutTypes() const noexcept { return layoutTypes; }

private:
    DialogMetrics metricsForLayout() const;

    std::shared_ptr<ResourceManager> resources;
    juce::Label titleLabel;
    juce::Label questionLabel;
    juce::ComboBox layoutBox;
    juce::TextButton dismissButton;
    std::vector<int> layoutTypes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputLayoutPrompt)
};

} // namespace corvane
