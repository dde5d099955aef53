/*
 * Runs the control panel around a Vortane widget: it builds strips from layout data, binds their
 * controls to one unit and to host parameters, and lays out the tap columns. Controls are looked
 * up by id when needed and may be absent, so a thumbnail without strips passes through the same
 * refresh code. An edit goes to the widget or the data first, then to the parameters and the other
 * controls. Setting a control can fire its callback, so the refreshing flag and two text flags
 * mark changes made by the panel itself.
 */
#include "ui/vortane/VortaneEditorPanel.h"

#include "processor/CorvaneAudioProcessor.h"
#include "ui/editor/ConfirmationDialog.h"
#include "ui/editor/DisplayConsumerRegistry.h"
#include "ui/editor/MessageDialog.h"
#include "ui/resources/ColourTint.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "ui/vortane/ModulationDisplayBinder.h"
#include "ui/vortane/VortaneModulationSource.h"
#include "ui/vortane/VortaneWidget.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/DialWidget.h"
#include "ui/widgets/SliderWidget.h"
#include "ui/widgets/TextEditWidget.h"
#include "ui/widgets/ToggleWidget.h"
#include "ui/widgets/ValueDisplayWidget.h"
#include "ui/widgets/WidgetCreationContext.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float minBeats = 0.125f, maxBeats = 128.0f, midBeats = 16.0f;
constexpr float minSeconds = 0.01f, maxSeconds = 300.0f, midSeconds = 8.0f;
constexpr float transformTolerance = 0.001f;

constexpr int clearStripHeight = 48;
constexpr int mainStripHeight = 42;
constexpr int separatorHeight = 2;
constexpr int contentInset = 10;
constexpr int tapColumnWidth = 300;
constexpr int columnGap = 10;
constexpr int tapRowCap = 104;

/** The leading decimal number of the text, blanks before it skipped; 0 without one. */
double leadingNumber (const juce::String& text)
{
    // This copy must stay alive while start and end point into it.
    const auto trimmed = text.trimStart();
    auto* start = trimmed.toRawUTF8();
    char* end = nullptr;
    const auto value = std::strtod (start, &end);
    // Parsing stops at the first character that does not fit, so "12.5 s" gives 12.5. No number at
    // all leaves end at start, and an overflow such as "1e999" gives infinity; both become 0.
    return end == start || ! std::isfinite (value) ? 0.0 : value;
}

bool transformIsNeutral (const VortaneData& unit) noexcept
{
    // The tolerance keeps small rounding differences in a dial value from locking the widget.
    return std::abs (unit.scale - 1.0f) < transformTolerance && std::abs (unit.bias) < transformTolerance;
}

void setReadoutFormat (SliderWidget* slider, const juce::String& format)
{
    if (slider != nullptr)
        if (auto* display = slider->getValueDisplay())
            display->setFormat (format);
}

void writeSnapped (juce::RangedAudioParameter* parameter, float value)
{
    if (parameter == nullptr)
        return;

    // The value is snapped before the comparison, so one that rounds to the current step counts as
    // unchanged and the host sees neither a gesture nor a notification.
    const auto normalised = parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (value));
    if (normalised == parameter->getValue())
        return;

    // The pair of gesture calls shows the host where one edit begins and ends.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
}
} // namespace

//==============================================================================
juce::String formatVortaneSpeedText (float value, bool sync)
{
    if (sync)
        return juce::String (value, 1);

    // The limit is tested before rounding, so 59.999 still takes this branch and reads "60.00s".
    if (value < 60.0f)
        return juce::String (value, 2) + "s";

    // A value of 90.5 becomes 90 and reads "1:30"; 125 reads "2:05" because the seconds are padded
    // to two digits.
    const auto seconds = (long long) std::nearbyint ((double) value); // halves to even
    return juce::String (seconds / 60) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2);
}

void setVortaneSpeedSliderRange (SliderWidget& slider, bool sync)
{
    if (sync)
        slider.setRange (minBeats, maxBeats, 0.0f, midBeats);
    else
        slider.setRange (minSeconds, maxSeconds, 0.0f, midSeconds);
}

std::optional<float> parseVortaneSpeedText (const juce::String& text, bool sync)
{
    const auto colon = text.indexOfChar (':');
    double value = 0.0;

    // A colon separates minutes from seconds in time mode alone, and only with something in front
    // of it. The text ":30" therefore lands in this branch, reads as 0 and is refused by the range
    // test.
    if (sync || colon <= 0)
    {
        value = leadingNumber (text.trimCharactersAtEnd ("s"));
    }
    else
    {
        const auto minutes = leadingNumber (text.substring (0, colon));
        const auto seconds = leadingNumber (text.substring (colon + 1));
        // This form works in whole seconds, like the display: "1:30.6" becomes 91, and "1:" counts
        // as 60.
        value = std::round (minutes * 60.0 + seconds);
    }

    const auto low = sync ? minBeats : minSeconds;
    const auto high = sync ? maxBeats : maxSeconds;
    // Values outside the range are refused, not clamped: "5:01" is 301 seconds and gives no
    // result. A typed 0.01 passes, because the float limit widened to double lies slightly below
    // it.
    if (! (value >= (double) low && value <= (double) high))
        return std::nullopt;

    return (float) value;
}

std::optional<float> parseVortaneTempoText (const juce::String& text)
{
    const auto v = leadingNumber (text);
    if (v <= 0.0)
        return std::nullopt;

    // The tempo, unlike the speed, is clamped, so 10 becomes 20. Rounding to quarters turns 120.3
    // into 120.25.
    return (float) (std::round (std::clamp (v, 20.0, 300.0) * 4.0) / 4.0);
}

//==============================================================================
VortaneTabComponent::VortaneEditorPanel::VortaneEditorPanel (VortaneWidget& w, VortaneData& d, CorvaneAudioProcessor& p,
                                                             int i)
    : widget (w), data (d), processor (p), index (i)
{
    widget.setVisible (true);
    addAndMakeVisible (widget);

    // The tap groups have to exist before refreshControls, which refreshes their rows and places
    // them through resized.
    buildTapGroups();

    if (! widget.isThumbnail())
        buildControlStrips();

    // This also writes the unit's speed to the parameters, so creating a panel can notify the host
    // if the two differ.
    refreshControls();
}

VortaneTabComponent::VortaneEditorPanel::~VortaneEditorPanel()
{
    // Done while the strips still exist: the registry was given a plain pointer to a slider that
    // one of them owns.
    unregisterSpeedSlider();
    modulationSource.reset();
    fileChooser.reset();
    messageDialog.reset();
    replaceDialog.reset();
    clearStrip.reset();
    mainStrip.reset();
    onChange = nullptr;
    for (auto& group : tapGroups)
        group.reset();
}

PropertyResolver* VortaneTabComponent::VortaneEditorPanel::getResolver() const
{
    const auto& resources = processor.getEditorSide().getResourceManager();
    return resources != nullptr ? resources->getPropertyResolver() : nullptr;
}

juce::String VortaneTabComponent::VortaneEditorPanel::localise (const juce::String& key, const juce::String& fallback) const
{
    if (auto* resolver = getResolver())
    {
        const auto text = resolver->resolve (key);
        // Empty text, or the key itself, counts as not found. The fallback comes next and the key
        // last, so a missing translation still shows something.
        if (text.isNotEmpty() && text != key)
            return text;
    }

    return fallback.isNotEmpty() ? fallback : key;
}

void VortaneTabComponent::VortaneEditorPanel::unregisterSpeedSlider()
{
    if (registeredSpeedSlider != nullptr)
        processor.getEditorSide().getDisplayConsumerRegistry().removeSlider (registeredSpeedSlider);
    // Clearing the pointer lets this run again without a second removal, as happens when a rebuild
    // is followed by the destructor and no new slider was bound.
    registeredSpeedSlider = nullptr;
}

//==============================================================================
// Strips

bool VortaneTabComponent::VortaneEditorPanel::findLayoutSource (LayoutSource& source) const
{
    const auto& resources = processor.getEditorSide().getResourceManager();
    source.resolver = getResolver();
    source.templates = resources != nullptr ? resources->getTemplateRegistry() : nullptr;
    if (source.resolver == nullptr || source.templates == nullptr)
        return false;

    // The source keeps the components value because table is a plain pointer to the object inside
    // it and must not outlive it.
    source.components = resources->getComponents();
    source.table = source.components.getDynamicObject();
    source.iconFolder = resources->getResourcesFolder().getFullPathName();
    return source.table != nullptr;
}

void VortaneTabComponent::VortaneEditorPanel::buildControlStrips()
{
    LayoutSource source;
    if (! findLayoutSource (source))
        return;

    for (auto* name : { "vortane_main_controls_strip", "vortane_clear_transform_strip" })
    {
        const auto node = source.table->getProperty (name);
        // A layout may lack either strip; its pointer is then left unset and the code that uses it
        // checks for null.
        if (node.isVoid())
            continue;

        WidgetCreationContext context;
        context.ownId = name;
        // The panel later reaches the strip's controls through this registry, by their ids.
        context.wireRegistry = &wires;
        context.tint = &processor.getEditorSide().getTintState();
        context.iconFolder = source.iconFolder;

        auto strip = std::make_unique<BoxLayoutWidget> (node, *source.resolver, *source.templates, context);
        strip->applyPreferredSize (node);
        strip->setOpaque (true);
        strip->setVisible (true);
        addAndMakeVisible (*strip);
        strip->toFront (false);

        (juce::String (name) == "vortane_main_controls_strip" ? mainStrip : clearStrip) = std::move (strip);
    }

    // Runs after the loop because a control may sit in either strip.
    bindControls();
}

void VortaneTabComponent::VortaneEditorPanel::rebuildControlStrips()
{
    // The registry must let go of the old slider before the strip that owns it is destroyed.
    unregisterSpeedSlider();
    clearStrip.reset();
    mainStrip.reset();
    if (! widget.isThumbnail())
        buildControlStrips();
    // The new strips show the layout's texts (a "Beats:" label while unsynced) until refreshed.
    refreshControls();
}

void VortaneTabComponent::VortaneEditorPanel::bindControls()
{
    beatsFormat = localise ("$locales.value_formats.vortane_beats", "Beats: %g beats");
    timeFormat = localise ("$locales.value_formats.vortane_time_sub60", "Time: %.2f s");

    auto* slider = wired<SliderWidget> ("vort_edit_beats_slider");
    auto* field = wired<TextEditWidget> ("vort_edit_beats_input");
    const int n = index + 1;

    if (slider != nullptr)
    {
        // The source is created once and survives a rebuild of the strips, so the new slider
        // receives the same one.
        if (modulationSource == nullptr)
            modulationSource = makeModulationSource (processor);
        registeredSpeedSlider = slider;

        slider->setModulationSource (modulationSource.get());
        // Parameter ids count from 1: the unit with index 2 uses "vortane_3_speed".
        slider->setLiveValueParameterId ("vortane_" + juce::String (n) + "_speed");
        juce::Component::SafePointer<SliderWidget> safeSlider (slider);
        slider->setLiveValueTransform ([this, safeSlider] (float t)
        {
            const auto low = data.sync ? minBeats : minSeconds;
            const auto high = data.sync ? maxBeats : maxSeconds;
            // Here t runs evenly across the unit's range, while the slider has its own mapping, so
            // the value goes through plain units first. In beats, t = 0.5 is 64.0625 before
            // normaliseValue.
            const auto plain = low + (high - low) * std::clamp (t, 0.0f, 1.0f);
            return safeSlider != nullptr ? safeSlider->normaliseValue (plain) : 0.0f;
        });
        processor.getEditorSide().getDisplayConsumerRegistry().addSlider (slider);

        // The range and the value are set before onValueChange is installed, so binding a slider
        // does not store anything.
        setVortaneSpeedSliderRange (*slider, data.sync);
        if (data.sync)
        {
            slider->setValue (data.beats);
        }
        else
        {
            slider->setValue (data.timeSeconds);
            setReadoutFormat (slider, timeFormat);
        }

        slider->onValueChange = [this] (float v)
        {
            if (refreshing)
                return;

            if (data.sync)
                widget.setBeats (v);
            else
                widget.setTimeSeconds (v);
            pushSpeedParameters();

            if (auto* text = wired<TextEditWidget> ("vort_edit_beats_input"))
            {
                // With the flag set, applySpeedText ignores the text change made here, so the edit
                // does not come round again. The previous value is restored in place of false,
                // which keeps the guard of an outer update intact.
                const auto was = updatingSpeedText;
                updatingSpeedText = true;
                text->setText (formatVortaneSpeedText (v, data.sync));
                updatingSpeedText = was;
            }
        };
    }

    if (field != nullptr)
    {
        const auto was = updatingSpeedText;
        updatingSpeedText = true;
        field->setText (formatVortaneSpeedText (data.sync ? data.beats : data.timeSeconds, data.sync));
        updatingSpeedText = was;
        field->onTextChange = [this] (const juce::String& text) { applySpeedText (text); };
    }

    if (auto* toggle = wired<ToggleWidget> ("vort_edit_sync_toggle"))
    {
        toggle->setToggleState (data.sync);
        toggle->onToggle = [this] (bool on)
        {
            if (! refreshing)
                applySyncToggle (on);
        };
    }

    if (wires.find ("vort_edit_tempo_group") != nullptr)
    {
        if (auto* tempo = wired<TextEditWidget> ("vort_edit_tempo_input"))
        {
            if (auto* bpm = processor.getParameters().getParameter ("standalone_bpm"))
            {
                const auto was = updatingTempoText;
                updatingTempoText = true;
                tempo->setText (juce::String (bpm->convertFrom0to1 (bpm->getValue()), 1));
                updatingTempoText = was;
            }
            // While the user types, the text is not rewritten, so unfinished input stays as it is.
            // Return passes true and shows the accepted value.
            tempo->onTextChange = [this] (const juce::String& text) { applyTempoText (text, false); };
            juce::Component::SafePointer<TextEditWidget> safeTempo (tempo);
            tempo->onReturnPressed = [this, safeTempo]
            {
                if (safeTempo != nullptr)
                    applyTempoText (safeTempo->getText(), true);
                return false;
            };
        }
    }

    // Each toggle shows the unit's state before its callback is installed: binding writes nothing.
    if (auto* toggle = wired<ToggleWidget> ("vort_edit_scope_toggle"))
    {
        toggle->setToggleState (data.scope == 1);
        toggle->onToggle = [this] (bool on)
        {
            if (! refreshing)
                widget.setScope (on);
        };
    }

    if (auto* toggle = wired<ToggleWidget> ("vort_edit_static_toggle"))
    {
        toggle->setToggleState (widget.isStaticMode());
        // There is no test of refreshing because refreshControls does not set this toggle; the
        // same holds for the snap toggle below.
        toggle->onToggle = [this] (bool on) { widget.setStaticMode (on); };
    }

    if (auto* button = wired<ButtonWidget> ("vort_edit_clear_release_btn"))
        button->onClick = [this] { widget.clearReleasePath(); };
    if (auto* button = wired<ButtonWidget> ("vort_edit_clear_attack_btn"))
        button->onClick = [this] { widget.clearAttackPath(); };
    if (auto* button = wired<ButtonWidget> ("vort_edit_clear_taps_btn"))
        button->onClick = [this]
        {
            widget.clearTaps();
            refreshControls();
        };
    if (auto* button = wired<ButtonWidget> ("vort_edit_clear_all_btn"))
        button->onClick = [this]
        {
            widget.clearAll();
            // The widget has changed the unit without using the speed controls, so the parameters
            // have to be written here.
            pushSpeedParameters();
            refreshControls();
        };

    if (auto* toggle = wired<ToggleWidget> ("vort_edit_snap_toggle"))
    {
        toggle->setToggleState (widget.isGridEnabled());
        toggle->onToggle = [this] (bool on) { widget.setGridEnabled (on); };
    }

    if (auto* dial = wired<DialWidget> ("vort_edit_scale_dial"))
    {
        dial->setValue (data.scale);
        dial->onValueChange = [this] (float v)
        {
            if (refreshing)
                return;
            // The dials write straight to the unit's data and bypass the widget, so
            // transformEdited has to ask for the repaint and report the change.
            data.setScale (v);
            transformEdited();
        };
    }

    if (auto* dial = wired<DialWidget> ("vort_edit_offset_dial"))
    {
        dial->setValue (data.bias);
        dial->onValueChange = [this] (float v)
        {
            if (refreshing)
                return;
            data.setBias (v);
            transformEdited();
        };
    }

    if (auto* button = wired<ButtonWidget> ("vort_edit_rescale_btn"))
        button->onClick = [this]
        {
            widget.rescale();
            refreshControls();
        };

    if (auto* button = wired<ButtonWidget> ("vort_edit_save_btn"))
        button->onClick = [this] { saveToFile(); };
    if (auto* button = wired<ButtonWidget> ("vort_edit_load_btn"))
        button->onClick = [this] { loadFromFile(); };
    if (auto* button = wired<ButtonWidget> ("vort_edit_copy_btn"))
        button->onClick = [this] { copyToClipboard(); };
    if (auto* button = wired<ButtonWidget> ("vort_edit_paste_btn"))
        button->onClick = [this] { pasteFromClipboard(); };
}

void VortaneTabComponent::VortaneEditorPanel::applySyncToggle (bool on)
{
    // The mode changes first, because both calls after it read data.sync to choose values, range
    // and format.
    widget.setSync (on);
    pushSpeedParameters();
    refreshSpeedControls();
}

void VortaneTabComponent::VortaneEditorPanel::refreshSpeedControls()
{
    const bool sync = data.sync;
    const auto value = sync ? data.beats : data.timeSeconds;

    if (auto* label = wires.find ("vort_edit_beats_label"))
        if (auto* resolver = getResolver())
            label->setText (resolver->resolve (sync ? "$locales.vortane.beats" : "$locales.vortane.time"));

    if (auto* slider = wired<SliderWidget> ("vort_edit_beats_slider"))
    {
        // The slider's own callback would store the value it was clamped to.
        const auto was = refreshing;
        // For example, a slider at 200 seconds that switches to beats would be clamped to 128, and
        // without this flag 128 would be stored as the unit's beats before the real value is set.
        refreshing = true;
        setVortaneSpeedSliderRange (*slider, sync);
        slider->setValue (value);
        refreshing = was;
        setReadoutFormat (slider, sync ? beatsFormat : timeFormat);
    }

    if (auto* field = wired<TextEditWidget> ("vort_edit_beats_input"))
    {
        const auto was = updatingSpeedText;
        updatingSpeedText = true;
        field->setText (formatVortaneSpeedText (value, sync));
        updatingSpeedText = was;
    }
}

void VortaneTabComponent::VortaneEditorPanel::transformEdited()
{
    // Scale and bias decide the lock, so it is renewed before the repaint and the report to
    // onChange.
    updateTransformLock();
    widget.repaint();
    if (onChange)
        onChange();
}

void VortaneTabComponent::VortaneEditorPanel::updateTransformLock()
{
    widget.setTransformLocked (! transformIsNeutral (data));
}

//==============================================================================
// Speed, tempo and parameters

void VortaneTabComponent::VortaneEditorPanel::applySpeedText (const juce::String& text)
{
    if (updatingSpeedText)
        return;

    const auto value = parseVortaneSpeedText (text, data.sync);
    // Text that cannot be read or is out of range changes nothing and stays in the field, so a
    // half-typed value does not disturb the unit.
    if (! value)
        return;

    // The slider's callback stores the value, writes the parameters and rewrites the field,
    // so the edit reaches the unit once.
    if (auto* slider = wired<SliderWidget> ("vort_edit_beats_slider"))
    {
        slider->setValue (*value);
        return;
    }

    // Without a slider no callback does the storing, so the value and the parameters are written
    // here.
    if (data.sync)
        widget.setBeats (*value);
    else
        widget.setTimeSeconds (*value);
    pushSpeedParameters();
}

void VortaneTabComponent::VortaneEditorPanel::applyTempoText (const juce::String& text, bool rewrite)
{
    if (updatingTempoText)
        return;

    const auto bpm = parseVortaneTempoText (text);
    if (! bpm)
        return;

    if (auto* parameter = processor.getParameters().getParameter ("standalone_bpm"))
        parameter->setValueNotifyingHost (
            parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (*bpm)));

    if (rewrite)
        if (auto* tempo = wired<TextEditWidget> ("vort_edit_tempo_input"))
        {
            // The flag keeps the rewritten text from being parsed as a new tempo.
            const auto was = updatingTempoText;
            updatingTempoText = true;
            tempo->setText (juce::String (*bpm, 1));
            updatingTempoText = was;
        }
}

void VortaneTabComponent::VortaneEditorPanel::pushSpeedParameters()
{
    auto& parameters = processor.getParameters();
    const auto prefix = "vortane_" + juce::String (index + 1) + "_";

    // All three are written whichever mode is active, so the parameters hold the beats and the
    // time together. Unchanged ones are skipped by writeSnapped.
    writeSnapped (parameters.getParameter (prefix + "sync"), data.sync ? 1.0f : 0.0f);
    writeSnapped (parameters.getParameter (prefix + "beats"), data.beats);
    writeSnapped (parameters.getParameter (prefix + "time"), data.timeSeconds);
}

//==============================================================================
// Refresh

void VortaneTabComponent::VortaneEditorPanel::refreshControls()
{
    const auto was = refreshing;
    // The guarded callbacks return at once while this is set, so showing the unit's state does not
    // write it back. It must be set before the first control is touched.
    refreshing = true;

    pushSpeedParameters();

    if (auto* toggle = wired<ToggleWidget> ("vort_edit_sync_toggle"))
        toggle->setToggleState (data.sync);
    if (auto* toggle = wired<ToggleWidget> ("vort_edit_scope_toggle"))
        toggle->setToggleState (data.scope == 1);

    refreshSpeedControls();
    refreshTapRows();

    if (auto* dial = wired<DialWidget> ("vort_edit_scale_dial"))
        dial->setValue (data.scale);
    if (auto* dial = wired<DialWidget> ("vort_edit_offset_dial"))
        dial->setValue (data.bias);

    updateTransformLock();

    refreshing = was;
    // Called directly because a refresh does not change the panel's size, yet the refreshed tap
    // groups may ask for a different height.
    resized();
    repaint();
}

//==============================================================================
// Layout and painting

void VortaneTabComponent::VortaneEditorPanel::resized()
{
    const int width = getWidth();
    int height = getHeight();

    // Space is taken from the bottom upwards, and each band is limited to what remains, so a low
    // panel gets empty bands and not negative ones. At height 600 the bands of 48, 2, 42 and 2
    // leave 506, and the insets reduce the content to 486.
    if (clearStrip != nullptr)
    {
        const int h = std::min (clearStripHeight, height);
        clearStrip->setBounds (0, height - h, width, h);
        height -= h;
    }

    {
        const int h = std::min (separatorHeight, height);
        // The rectangle is stored for paintOverChildren; its space is reserved even without
        // strips.
        lowerSeparator = { 0, height - h, width, h };
        height -= h;
    }

    if (mainStrip != nullptr)
    {
        const int h = std::min (mainStripHeight, height);
        mainStrip->setBounds (0, height - h, width, h);
        mainStrip->toFront (false);
        height -= h;
    }

    {
        const int h = std::min (separatorHeight, height);
        upperSeparator = { 0, height - h, width, h };
        height -= h;
    }

    if (clearStrip != nullptr)
        clearStrip->toFront (false);

    const int contentWidth = std::max (width - 2 * contentInset, 0);
    const int contentHeight = std::max (height - 2 * contentInset, 0);
    int rest = contentWidth;
    // At width 1200 the content is 1180 wide: two columns of 300 and two gaps of 10 leave 560 for
    // the widget. The order sets who gives way in a narrow panel: at 420 the left column keeps
    // 300, the right one gets 90 and the widget nothing.
    const int left = std::min (tapColumnWidth, rest);
    rest -= left;
    const int firstGap = std::min (columnGap, rest);
    rest -= firstGap;
    const int right = std::min (tapColumnWidth, rest);
    rest -= right;
    const int secondGap = std::min (columnGap, rest);
    rest -= secondGap;

    widget.setBounds (contentInset + left + firstGap, contentInset, rest, contentHeight);

    // This spacing applies without a resolver; a negative value from the resolver is raised to 0.
    int spacing = 8;
    if (auto* resolver = getResolver())
        spacing = std::max (0, juce::roundToInt (resolver->resolveFloat ("$semantics.spacing.panel.between")));

    layoutTapColumn ({ contentInset, contentInset, left, contentHeight }, 0, spacing);
    // The right column is measured from the right inset, so it stays at the edge whatever width is
    // left for the widget.
    layoutTapColumn ({ contentInset + contentWidth - right, contentInset, right, contentHeight }, 4, spacing);
}

void VortaneTabComponent::VortaneEditorPanel::layoutTapColumn (juce::Rectangle<int> column, int firstGroup, int spacing)
{
    if (column.getWidth() < 1 || column.getHeight() < 1)
        return;

    // The rows in a column share one height. Its cap is 104, or more if a group prefers to be
    // taller.
    int cap = tapRowCap;
    for (int j = 0; j < 4; ++j)
        if (auto& group = tapGroups[(size_t) (firstGroup + j)])
            cap = std::max (cap, group->getConstraints().preferredHeight.value_or (0));

    // A column 486 high with spacing 8 gives (486 - 24) / 4 = 115, which the cap reduces to 104.
    // If the three gaps do not fit, the result is negative and becomes 0.
    int rowHeight = (column.getHeight() - 3 * spacing) / 4;
    if (rowHeight < 1)
        rowHeight = 0;
    rowHeight = std::min (rowHeight, cap);

    for (int j = 0; j < 4; ++j)
        if (auto& group = tapGroups[(size_t) (firstGroup + j)])
            group->setBounds (column.getX(), column.getY() + j * (rowHeight + spacing), column.getWidth(), rowHeight);
}

void VortaneTabComponent::VortaneEditorPanel::paint (juce::Graphics& g)
{
    // The tint is read at each paint and not mixed into the stored colour, so a new tint needs
    // just a repaint.
    const auto& tint = processor.getEditorSide().getTintState();
    g.fillAll (tintColour (backgroundColour, juce::Colour (tint.colour), tint.amount));
}

// Painting after the children keeps the separators visible where a strip or the widget touches
// them.
void VortaneTabComponent::VortaneEditorPanel::paintOverChildren (juce::Graphics& g)
{
    const auto& tint = processor.getEditorSide().getTintState();
    const auto dark = tintColour (darkSeparatorColour, juce::Colour (tint.colour), tint.amount);
    const auto light = tintColour (lightSeparatorColour, juce::Colour (tint.colour), tint.amount);

    // The loop works on copies, because removeFromTop shortens the rectangle and the stored ones
    // are needed again. Of the two pixel rows the upper becomes dark and the lower light.
    for (auto separator : { upperSeparator, lowerSeparator })
    {
        if (separator.isEmpty())
            continue;
        g.setColour (dark);
        g.fillRect (separator.removeFromTop (1));
        g.setColour (light);
        g.fillRect (separator);
    }
}

void VortaneTabComponent::VortaneEditorPanel::applyThemeColours()
{
    if (auto* resolver = getResolver())
    {
        backgroundColour = resolver->resolveColour ("$semantics.background.default");
        darkSeparatorColour = resolver->resolveColour ("$semantics.separator.dark");
        lightSeparatorColour = resolver->resolveColour ("$semantics.separator.light");
        repaint();
        return;
    }

    // Fixed colours for a panel without a resolver, so that it still has a background and visible
    // separators.
    backgroundColour = juce::Colour (0xff555555);
    darkSeparatorColour = juce::Colour (0xff000000);
    lightSeparatorColour = juce::Colour (0xffffffff);
}
