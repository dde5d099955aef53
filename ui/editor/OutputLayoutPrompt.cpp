/*
 * Asks for a channel layout with a box whose items mirror `layoutTypes`: the item with id i + 1
 * stands for entry i. `fill()` rebuilds both together and picks the texts, and the box's change
 * handler turns the selected id back into a layout type for `onLayoutChosen`. `resized()` takes
 * fonts and row sizes from metrics based on the parent's width and measures the question's current
 * text, so the layout depends on what `fill()` set before it ran.
 */
#include "ui/editor/OutputLayoutPrompt.h"

#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"

namespace corvane
{

namespace
{
// Shared by `getQuestionHeight()` and `resized()`: the text has to be measured in the font the
// label draws with, or the row height would not match the wrapped lines.
juce::Font questionFont (const DialogMetrics& m)
{
    return makeApplicationFont (getFontScale() * 14.0f * m.scale, juce::Font::plain);
}

juce::Font titleFont (const DialogMetrics& m)
{
    return makeApplicationFont (getFontScale() * 16.0f * m.scale, juce::Font::bold);
}
} // namespace

// Sets the title and a default question. The dismiss button gets no text here; `fill()` sets it,
// since it depends on how many layouts are offered.
OutputLayoutPrompt::OutputLayoutPrompt (std::shared_ptr<ResourceManager> r) : resources (std::move (r))
{
    setOpaque (true);

    titleLabel.setJustificationType (juce::Justification::centredLeft);
    questionLabel.setJustificationType (juce::Justification::topLeft);
    // Wrapped rather than squeezed.
    questionLabel.setMinimumHorizontalScale (1.0f);

    titleLabel.setText (localise ("$locales.output_format.title", "Output Format"), juce::dontSendNotification);
    questionLabel.setText (localise ("$locales.output_format.question", "How would you like the channels configured?"),
                           juce::dontSendNotification);

    // The casts give the braced list a single element type, without which the loop's type could
    // not be deduced from four different classes.
    for (auto* c : { static_cast<juce::Component*> (&titleLabel), static_cast<juce::Component*> (&questionLabel),
                     static_cast<juce::Component*> (&layoutBox), static_cast<juce::Component*> (&dismissButton) })
        addAndMakeVisible (*c);

    layoutBox.onChange = [this]
    {
        // Ids start at 1 because a combo box reports 0 when nothing is selected; that becomes
        // index -1 here and is dropped by the range test.
        const auto index = layoutBox.getSelectedId() - 1;
        if (index >= 0 && index < (int) layoutTypes.size() && onLayoutChosen)
            onLayoutChosen ((sablor::ChannelLayoutType) layoutTypes[(size_t) index]);
    };

    dismissButton.onClick = [this]
    {
        if (onKeepCurrent)
            onKeepCurrent();
    };
}

OutputLayoutPrompt::~OutputLayoutPrompt() = default;

juce::String OutputLayoutPrompt::localise (const juce::String& key, const juce::String& fallback) const
{
    if (resources != nullptr)
    {
        if (auto* resolver = resources->getPropertyResolver())
        {
            const auto text = resolver->resolve (key);
            if (text.isNotEmpty() && text != key)
                return text;
        }
    }

    return fallback;
}

juce::String OutputLayoutPrompt::makeItemText (sablor::ChannelLayoutType type) const
{
    const auto info = sablor::makeChannelLayoutInfo (type);
    // The numbers go in after the lookup, so a translation may put the two placeholders in
    // whichever order its grammar needs.
    const auto suffix = localise ("$locales.output_format.channels_used", "{used} of {total} channels used")
                            .replace ("{used}", juce::String (info.countMainSpeakers()))
                            .replace ("{total}", juce::String (info.numChannels));

    return juce::String (sablor::channelLayoutDisplayName (type)) + " (" + suffix + ")";
}

void OutputLayoutPrompt::fill (int width, sablor::ChannelLayoutType current, bool hostSpecified)
{
    // Box and list are emptied together to keep ids and indices in step. No notification is sent,
    // so refilling never looks like a choice by the user.
    layoutBox.clear (juce::dontSendNotification);
    layoutTypes.clear();

    // The loops below read the first `count` entries, so `count` must not exceed the 32 slots.
    sablor::ChannelLayoutType offered[32];
    const auto count = sablor::listChannelLayoutTypes (width, offered);

    for (int i = 0; i < count; ++i)
    {
        layoutTypes.push_back ((int) offered[i]);
        layoutBox.addItem (makeItemText (offered[i]), i + 1);
    }

    // When `current` is not among the offered layouts the box stays without a selection.
    for (int i = 0; i < count; ++i)
    {
        if (offered[i] == current)
        {
            layoutBox.setSelectedId (i + 1, juce::dontSendNotification);
            break;
        }
    }

    // With no layout or just one there is nothing to choose: the box is disabled, the button reads
    // as a close button, and `hostSpecified` has no effect on the question.
    const bool several = count >= 2;
    layoutBox.setEnabled (several);

    juce::String question;
    if (! several)
        question = localise ("$locales.output_format.single_option", "This format has only one configuration.");
    else if (hostSpecified)
        question = localise ("$locales.output_format.host_specified",
                             "The host has set the output format. You can however choose an alternative speaker "
                             "mapping.");
    else
        question = localise ("$locales.output_format.question", "How would you like the channels configured?");

    questionLabel.setText (question, juce::dontSendNotification);
    dismissButton.setButtonText (several ? localise ("$locales.output_format.keep_current", "Keep current")
                                         : localise ("$locales.output_format.close", "Close"));
}

int OutputLayoutPrompt::getQuestionHeight (const DialogMetrics& m) const
{
    const auto font = questionFont (m);
    const auto lineHeight = juce::roundToInt (font.getHeight());

    juce::GlyphArrangement glyphs;
    // The wrap width is kept at 1 or more, so a prompt that has no size yet can still be measured.
    glyphs.addJustifiedText (font, questionLabel.getText(), 0.0f, 0.0f,
                             (float) juce::jmax (1, getWidth() - 2 * m.inset), juce::Justification::topLeft);
    const auto textHeight = juce::roundToInt (glyphs.getBoundingBox (0, -1, true).getHeight());

    // Rounds up to whole lines: with a line height of 17, a text 34 high gives 50 / 17 = 2 lines
    // and one 35 high gives 51 / 17 = 3. Empty text gives 0, which is raised to 1.
    auto lines = (textHeight + lineHeight - 1) / juce::jmax (lineHeight, 1);
    if (lines <= 0)
        lines = 1;
    if (lines > 3)
        lines = 3;

    return lineHeight * lines + m.gap / 2;
}

DialogMetrics OutputLayoutPrompt::metricsForLayout() const
{
    // The parent's width comes first, then the primary display's usable width, and the prompt's
    // own width only when neither gives a positive value.
    int reference = 0;

    if (auto* parent = getParentComponent())
        reference = parent->getWidth();
    else if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        reference = display->userArea.getWidth();

    if (reference <= 0)
        reference = getWidth();

    return makeDialogMetrics (reference);
}

void OutputLayoutPrompt::resized()
{
    const auto m = metricsForLayout();
    titleLabel.setFont (titleFont (m));
    questionLabel.setFont (questionFont (m));

    const auto W = getWidth();
    const auto H = getHeight();

    const auto contentWidth = juce::jmax (0, W - 2 * m.inset);
    // Takes off a margin of one and a half gaps at the top and again at the bottom. With a height
    // of 120 and a gap of 8, 120 - 8 - 16 leaves 96.
    const auto avail = juce::jmax (0, H - 2 * (m.gap / 2) - 2 * m.gap);

    const auto titleH = juce::jmin (avail, m.titleHeight / 2);
    titleLabel.setBounds (m.inset, m.gap + m.gap / 2, contentWidth, titleH);

    const auto y = m.gap + m.gap / 2 + titleH;
    const auto qH = juce::jmin (getQuestionHeight (m), avail - titleH);
    questionLabel.setBounds (m.inset, y, contentWidth, qH);

    // Each row takes its height from what the rows above left over, so no height turns negative.
    // In a prompt that is too short the button row shrinks first, then the gap above it, then the
    // question.
    const auto rest = avail - titleH - qH;
    const auto rowGap = juce::jmin (rest, m.gap);
    const auto rowH = juce::jmin (rest - rowGap, m.buttonHeight);
    const auto bw = juce::jmin (contentWidth, m.buttonWidth);

    dismissButton.setBounds (m.inset + contentWidth - bw, y + qH + rowGap, bw, rowH);
    // The box gets what the button and one gap leave: 300 - 100 - 8 = 192. When the button fills
    // the whole content width, the box's width is 0.
    layoutBox.setBounds (m.inset, y + qH + rowGap, (contentWidth - bw) - juce::jmin (contentWidth - bw, m.gap), rowH);
}

void OutputLayoutPrompt::paint (juce::Graphics& g)
{
    auto& laf = getLookAndFeel();
    const auto area = juce::Rectangle<float> (1.0f, 1.0f, (float) juce::jmax (0, getWidth() - 2),
                                              (float) juce::jmax (0, getHeight() - 2));

    g.setColour (laf.findColour (juce::ResizableWindow::backgroundColourId).contrasting (0.08f));
    g.fillRoundedRectangle (area, 6.0f);

    // The area is inset by one pixel, so the one-pixel outline, centred on its edge, stays within
    // the component.
    g.setColour (laf.findColour (juce::Label::textColourId).withAlpha ((juce::uint8) 0x66));
    g.drawRoundedRectangle (area, 6.0f, 1.0f);
}

juce::var OutputLayoutPrompt::getState() const
{
    // The object is reference counted; the returned `var` takes it over, so it is not deleted
    // here.
    auto* state = new juce::DynamicObject();
    state->setProperty ("visible", isVisible());
    state->setProperty ("options", (int) layoutTypes.size());
    state->setProperty ("picker_enabled", layoutBox.isEnabled());
    state->setProperty ("selected_text", layoutBox.getText());
    state->setProperty ("question", questionLabel.getText());
    state->setProperty ("dismiss_text", dismissButton.getButtonText());

    juce::Array<juce::var> items;
    for (int i = 0; i < layoutBox.getNumItems(); ++i)
        items.add (layoutBox.getItemText (i));
    state->setProperty ("items", items);

    return juce::var (state);
}

} // namespace corvane
