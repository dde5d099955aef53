/*
 * Draws a round surround panner and turns mouse presses on it into edits. Positions live in the
 * controller's row state as unit-disc coordinates; resized() fixes the disc's centre and radius,
 * and painting and hit testing both go through pannerToPixel(), so they agree on where things are.
 * The controller's draw order serves twice: paint() walks it back to front, mouseDown() front to
 * back. The two parameters are written while the master handle is dragged; their changes only
 * cause a repaint here. Without a controller no dots or handle are drawn and left presses do
 * nothing.
 */
#include "ui/surround/CircularPannerWidget.h"

#include "engine/SurroundPanner.h"
#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/ColourTint.h"
#include "ui/surround/SurroundUIController.h"
#include "ui/widgets/IParameterSource.h"
#include "ui/widgets/IconShape.h"
#include "ui/widgets/WidgetFactory.h"

#include <algorithm>
#include <cmath>

namespace
{
// Hit radii in pixels. They exceed the drawn radius of 8 (6.4 in a thumbnail), so a press slightly
// outside a circle still counts.
constexpr float dotHitRadius = 12.0f;
constexpr float speakerHitRadius = 10.0f;
constexpr float handleHitRadius = 12.0f;
constexpr juce::int64 doubleClickMs = 500;

juce::var propertyOf (const juce::var& node, const char* name)
{
    if (auto* object = node.getDynamicObject())
        return object->getProperty (name);
    return {};
}

// A missing key comes back from propertyOf() as void, so false, 0 and empty text all count as
// present.
bool present (const juce::var& v) { return ! v.isVoid() && ! v.isUndefined(); }

juce::Colour opaqueWhite() { return juce::Colour (0xffffffff); }
juce::Colour opaqueBlack() { return juce::Colour (0xff000000); }

juce::File folderOf (const juce::String& path)
{
    // A relative path is taken from the current working directory; getChildFile() returns an
    // absolute one as it is.
    return path.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    // Measured from laid-out glyphs, whitespace included; -1 takes all glyphs of the line.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

juce::Rectangle<float> squareAround (juce::Point<float> centre, float r)
{
    return { centre.x - r, centre.y - r, 2.0f * r, 2.0f * r };
}
} // namespace

CircularPannerWidget::CircularPannerWidget (const juce::var& node, PropertyResolver& resolver,
                                            const TemplateRegistry& templates, const WidgetCreationContext& context)
    : Widget (node, resolver, templates, false, context)
{
    // The double-click clock can be replaced; mouseDown() reads the same counter itself when the
    // function is empty.
    clockMs = [] { return (juce::int64) juce::Time::getMillisecondCounterHiRes(); };

    // Each member keeps its default unless the node holds the property.
    if (const auto v = propertyOf (node, "param_x"); present (v))
        paramX = v.toString();
    if (const auto v = propertyOf (node, "param_y"); present (v))
        paramY = v.toString();
    if (const auto v = propertyOf (node, "read_only"); present (v))
        readOnly = (bool) v;
    if (const auto v = propertyOf (node, "thumbnail_mode"); present (v))
        thumbnailMode = (bool) v;
    if (const auto v = propertyOf (node, "background_icon_file"); present (v))
        iconFile = resolver.resolve (v.toString());
    // The colour references are kept as text, unlike the icon file, opacity and scale, so that
    // resolveColours() can resolve them whenever it runs.
    if (const auto v = propertyOf (node, "background_icon_color"); present (v))
        iconColourRef = v.toString();
    if (const auto v = propertyOf (node, "background_icon_secondary_color"); present (v))
        iconSecondaryColourRef = v.toString();
    if (const auto v = propertyOf (node, "background_icon_opacity"); present (v))
        iconOpacity = resolver.resolveFloat (v.toString());
    if (const auto v = propertyOf (node, "background_icon_scale"); present (v))
        iconScale = resolver.resolveFloat (v.toString());
    if (const auto v = propertyOf (node, "show_selection_status"); present (v))
        showSelectionStatus = (bool) v;

    // A read-only panner still has to receive clicks, because mouseDoubleClick() reports them
    // through onReadOnlyDoubleClick.
    if (readOnly)
        setInterceptsMouseClicks (true, true);

    // When the context brings no live token, the source's own is taken: sourceAlive() treats an
    // expired token as a dead source, and the panner would then neither listen nor write.
    source = context.parameterSource;
    sourceToken = context.lifetimeToken;
    if (source != nullptr && sourceToken.expired())
        sourceToken = source->getLifetimeToken();

    // Read-only panners register no listeners; the destructor tests the same flag before it
    // removes them.
    if (! readOnly && sourceAlive())
        for (const auto* id : { &paramX, &paramY })
            if (id->isNotEmpty() && source->hasParameter (*id))
                source->addListener (*id, this);

    setOpaque (false);
    tint = context.tint;
    resolveColours();
    loadBackgroundIcon();
}

CircularPannerWidget::~CircularPannerWidget()
{
    // The controller has to let go of this panner while its members still exist.
    if (controller != nullptr)
        controller->detachPanner (this);
    // The source may have been destroyed before the panner, so its token is checked before the raw
    // pointer is used.
    if (! readOnly && sourceAlive())
        for (const auto* id : { &paramX, &paramY })
            if (id->isNotEmpty())
                source->removeListener (*id, this);
}

// The raw pointer cannot show that the source is gone, but the token can. Outside the
// constructor's token lookup, test this before each use of source.
bool CircularPannerWidget::sourceAlive() const { return source != nullptr && ! sourceToken.expired(); }

// Looks the palette up once, so painting needs no colour lookups. The stored colours are untinted;
// tinted() applies the tint at paint time.
void CircularPannerWidget::resolveColours()
{
    auto& r = getResolver();
    gridColour = r.resolveColour ("$semantics.panner.grid");
    statusTextColour = r.resolveColour ("$semantics.text.primary");
    letterColour = r.resolveColour ("$semantics.text.secondary");
    speakerOnColour = r.resolveColour ("$semantics.speaker.enabled");
    speakerOffColour = r.resolveColour ("$semantics.speaker.disabled");
    speakerTopColour = r.resolveColour ("$semantics.speaker.top");
    speakerOutlineColour = r.resolveColour ("$semantics.speaker.outline");
    speakerLabelColour = r.resolveColour ("$semantics.surround.dotLabel.color");
    channelDotColour = r.resolveColour ("$semantics.surround.channelDot.color");
    dotLabelColour = r.resolveColour ("$semantics.surround.dotLabel.color");
    selectionColour = r.resolveColour ("$semantics.surround.selectedGlow.color");
    ellipseFillColour = r.resolveColour ("$semantics.surround.ellipse.fill");
    ellipseStrokeColour = r.resolveColour ("$semantics.surround.ellipse.stroke");
    handleColour = r.resolveColour ("$semantics.surround.handle.color");
    handleDetailColour = r.resolveColour ("$semantics.surround.handle.detail");
    delayDotColour = r.resolveColour ("$semantics.surround.delayDot.color");
    delayLiveColour = r.resolveColour ("$semantics.surround.delayModulationDot.color");
    channelLiveColour = r.resolveColour ("$semantics.surround.modulationDot.color");
    // paintBackgroundIcon() puts the primary colour where the drawing is black and the secondary
    // where it is white. With these defaults and no tint, a black-on-white icon therefore comes
    // out white on black.
    iconColour = iconColourRef.isNotEmpty() ? r.resolveColour (iconColourRef) : opaqueWhite();
    iconSecondaryColour = iconSecondaryColourRef.isNotEmpty() ? r.resolveColour (iconSecondaryColourRef) : opaqueBlack();
}

void CircularPannerWidget::loadBackgroundIcon()
{
    icon.reset();
    // The recoloured copy must go with the original: painting rebuilds it only when it is null or
    // a colour has changed, so the old drawing would otherwise stay on screen.
    recolouredIcon.reset();
    // The loader refuses names that would leave the icon folder, links followed.
    if (iconFile.isNotEmpty())
        icon = loadIconDrawable (iconFile, folderOf (getContext().iconFolder));
}

juce::Colour CircularPannerWidget::tinted (juce::Colour colour) const
{
    // The tint is read at each call and not baked into the stored colours; without one the colour
    // passes through unchanged.
    if (tint == nullptr)
        return colour;
    return tintColour (colour, juce::Colour (tint->colour), tint->amount);
}

juce::StringArray CircularPannerWidget::getParameterIds() const
{
    juce::StringArray ids;
    // A read-only panner neither listens to nor writes its parameters, so it reports none.
    if (readOnly)
        return ids;
    if (paramX.isNotEmpty())
        ids.add (paramX);
    if (paramY.isNotEmpty())
        ids.add (paramY);
    return ids;
}

// The repaint is posted as a message, and the safe pointer turns null if the panner is deleted
// before that message runs. The id and value are ignored because paint() takes the positions from
// the controller.
void CircularPannerWidget::parameterValueChanged (const juce::String&, float)
{
    juce::Component::SafePointer<CircularPannerWidget> weak (this);
    juce::MessageManager::callAsync (
        [weak]
        {
            if (auto* p = weak.getComponent())
                p->repaint();
        });
}

//==============================================================================
void CircularPannerWidget::resized()
{
    // Leaves a 14 pixel margin on every side and fits the largest circle into the rest. A widget
    // 228 wide and 128 high gives a = 100 and b = 200, hence radius 50 and centre (114, 64). Below
    // 28 pixels the radius becomes 0, which the other methods test for as radius < 1.
    const float a = (float) std::max (getHeight() - 28, 0);
    const float b = (float) std::max (getWidth() - 28, 0);
    radius = std::min (a, b) / 2.0f;
    centreX = (float) juce::roundToInt (b / 2.0f + 14.0f);
    centreY = (float) juce::roundToInt (a / 2.0f + 14.0f);
    discBounds = { centreX - radius, centreY - radius, 2.0f * radius, 2.0f * radius };
    // The base class runs last, when the new geometry is already in place.
    Widget::resized();
}

// Fits the "bezel_recess" shape, if the widget has one, to the square around the disc.
void CircularPannerWidget::updateShapesFromState()
{
    if (radius < 1.0f)
        return;
    if (auto* shape = findShape ("bezel_recess"))
    {
        shape->setProperty ("x", centreX - radius);
        shape->setProperty ("y", centreY - radius);
        shape->setProperty ("width", 2.0f * radius);
        shape->setProperty ("height", 2.0f * radius);
        // A thumbnail's shadow shrinks with the disc: radius 37 gives 0.5, and 74 or more gives
        // the full 1.0.
        shape->shadowScale = thumbnailMode ? std::clamp (radius / 74.0f, 0.0f, 1.0f) : 1.0f;
    }
}

// Panner y points up and pixel y down, hence the minus. With centre (114, 64) and radius 50, (0.5,
// 1) lands on (139, 14).
juce::Point<float> CircularPannerWidget::pannerToPixel (float x, float y) const noexcept
{
    return { centreX + radius * x, centreY - radius * y };
}

// Points outside the disc are pulled straight towards the centre onto the rim: (3, 4) has length 5
// and becomes (0.6, 0.8). Points inside, the centre included, are returned unchanged and never
// divided.
juce::Point<float> CircularPannerWidget::clampToUnitDisc (juce::Point<float> p) noexcept
{
    const float length = std::hypot (p.x, p.y);
    return length > 1.0f ? p / length : p;
}

// The inverse of pannerToPixel(), clamped, so a drag that leaves the disc slides along its rim.
// Without a usable radius it gives the centre instead of dividing by almost nothing.
juce::Point<float> CircularPannerWidget::pixelToPanner (float px, float py) const noexcept
{
    if (radius < 1.0f)
        return {};
    return clampToUnitDisc ({ (px - centreX) / radius, -(py - centreY) / radius });
}

// Takes a channel, not a speaker position; mainSpeakerChannel() converts. A channel outside the
// layout's array gives the disc's centre.
juce::Point<float> CircularPannerWidget::speakerToPixel (int channel) const noexcept
{
    if (channel < 0 || channel >= sablor::maxLayoutSpeakers)
        return { centreX, centreY };
    const auto& speaker = layout.speakers[channel];
    auto p = pannerToPixel (speaker.x, speaker.y);
    if (speaker.z > 0.5f)
    {
        // Height speakers sit just inside their ear-level place.
        const juce::Point<float> centre (centreX, centreY);
        const float distance = p.getDistanceFrom (centre);
        // The vector to the centre is scaled to a step of 8 pixels: at distance 50 the factor is
        // 0.16. A speaker on the centre has no direction to move in and would divide by zero, so
        // it stays put.
        if (distance > 0.001f)
            p += (centre - p) * (8.0f / distance);
    }
    return p;
}

// Mask bits, draw items and presses count speakers by position among the layout's main speakers,
// while layout.speakers is indexed by channel. This maps the first to the second and gives -1 for
// a position the layout lacks, which hitTestSpeaker() and paintSpeaker() check for.
int CircularPannerWidget::mainSpeakerChannel (int position) const noexcept
{
    int indices[sablor::maxLayoutSpeakers] = {};
    const int count = layout.getMainSpeakerIndices (indices);
    return position >= 0 && position < count ? indices[position] : -1;
}

bool CircularPannerWidget::hitTestDot (int dot, juce::Point<float> point) const
{
    if (controller == nullptr)
        return false;
    const auto& dots = controller->getRowState (row).dots;
    if (dot < 0 || dot >= (int) dots.size())
        return false;
    const auto& d = dots[(size_t) dot];
    // Either position counts, since a dot's live circle can be drawn apart from its edit circle.
    return point.getDistanceFrom (pannerToPixel (d.x, d.y)) <= dotHitRadius
           || point.getDistanceFrom (pannerToPixel (d.liveX, d.liveY)) <= dotHitRadius;
}

bool CircularPannerWidget::hitTestSpeaker (int s, juce::Point<float> point) const
{
    // s is a position among the main speakers; one without a channel is never hit.
    const int channel = mainSpeakerChannel (s);
    return channel >= 0 && point.getDistanceFrom (speakerToPixel (channel)) <= speakerHitRadius;
}

bool CircularPannerWidget::hitTestHandle (juce::Point<float> point) const
{
    if (controller == nullptr)
        return false;
    const auto& state = controller->getRowState (row);
    return point.getDistanceFrom (pannerToPixel (state.masterX, state.masterY)) <= handleHitRadius;
}

// Draw items name a dot by its source, while the controller's calls take an index into the row.
// The result is -1 when the row has no dot for the source; mouseDown() and paintDot() then skip
// the item.
int CircularPannerWidget::findDotIndex (const SurroundSourceId& s) const
{
    if (controller == nullptr)
        return -1;
    const auto& dots = controller->getRowState (row).dots;
    for (size_t i = 0; i < dots.size(); ++i)
        if (dots[i].source == s)
            return (int) i;
    return -1;
}

// Kind 2 is a delay and takes the delay colours; any other kind takes the channel colours.
juce::Colour CircularPannerWidget::liveDotColour (int kind) const
{
    return tinted (kind == 2 ? delayLiveColour : channelLiveColour);
}

juce::Colour CircularPannerWidget::dotFillColour (int kind, float alpha) const
{
    // withAlpha() replaces the palette colour's own alpha, so a translucent entry still gives a
    // solid dot at alpha 1.
    return tinted ((kind == 2 ? delayDotColour : channelDotColour).withAlpha (alpha));
}

//==============================================================================
void CircularPannerWidget::setChannelLayout (const sablor::ChannelLayoutInfo& info)
{
    layout = info;
    // Speakers are neither painted nor pressable until a layout has been set.
    hasLayout = true;
    repaint();
}

// Bit n stands for the speaker at position n. Positions from speakerCount upwards are painted as
// on and take no presses. The listeners are not told, as the new mask comes from outside.
void CircularPannerWidget::setSpeakerMask (uint16_t mask, int speakerCount)
{
    speakerMask = mask;
    maskSpeakerCount = speakerCount;
    repaint();
}

void CircularPannerWidget::refreshFromController()
{
    if (controller == nullptr)
        return;
    // The solo ends first, so the restored mask has reached the listeners before the controller
    // flushes. Index -1 leaves no dot selected.
    endSpeakerSolo();
    controller->flushSpeakerMask();
    controller->selectDot (row, -1);
    repaint();
}

// The first solo saves the mask and replaces it with one bit; further calls add or remove speakers
// until none is left, which restores the saved mask. Starting from 1111, soloing speaker 1 gives
// 0010, adding speaker 2 gives 0110, removing 1 gives 0100, and removing 2 brings 1111 back.
void CircularPannerWidget::toggleSpeakerSolo (int s)
{
    // The mask has 16 bits, so no other position can be represented.
    if (s < 0 || s >= 16)
        return;
    const auto m = (uint16_t) (1u << s);
    if (! soloActive)
    {
        savedMask = speakerMask;
        soloActive = true;
        speakerMask = m;
    }
    else if ((speakerMask & m) != 0)
    {
        speakerMask = (uint16_t) (speakerMask & ~m);
        // An empty solo set ends the solo here, so listeners are never sent a solo mask of zero
        // for it.
        if (speakerMask == 0)
        {
            speakerMask = savedMask;
            soloActive = false;
        }
    }
    else
    {
        speakerMask = (uint16_t) (speakerMask | m);
    }
    // Also called with the restored mask when the last soloed speaker was removed.
    speakerMaskListeners.call ([this] (SpeakerMaskListener& l) { l.speakerSoloMaskChanged (this, speakerMask); });
    repaint();
}

// Puts the mask from before the solo back and tells the listeners; without an active solo nothing
// happens and nobody is called.
void CircularPannerWidget::endSpeakerSolo()
{
    if (! soloActive)
        return;
    speakerMask = savedMask;
    soloActive = false;
    speakerMaskListeners.call ([this] (SpeakerMaskListener& l) { l.speakerSoloMaskChanged (this, speakerMask); });
    repaint();
}

// Restores the mask as endSpeakerSolo() does, but leaves the listeners uninformed; callers that
// need them to follow must use the other method.
void CircularPannerWidget::dropSpeakerSolo()
{
    if (! soloActive)
        return;
    speakerMask = savedMask;
    soloActive = false;
    repaint();
}

void CircularPannerWidget::toggleSpeakerEnabled (int s)
{
    if (s < 0 || s >= 16)
        return;
    // Flips one bit and leaves the others: 1111 with speaker 2 becomes 1011. The change goes out
    // through speakerMaskChanged, not through the solo callback.
    speakerMask = (uint16_t) (speakerMask ^ (1u << s));
    speakerMaskListeners.call ([this] (SpeakerMaskListener& l) { l.speakerMaskChanged (this, speakerMask); });
    repaint();
}

// False means that there was no such dot or no controller, and that nothing changed.
bool CircularPannerWidget::toggleDotEnabled (int dot)
{
    if (controller == nullptr)
        return false;
    const auto& dots = controller->getRowState (row).dots;
    if (dot < 0 || dot >= (int) dots.size())
        return false;
    // The dots belong to the controller, so the new value is computed from them before the call
    // changes the row.
    controller->setDotEnabled (row, dot, ! dots[(size_t) dot].enabled);
    repaint();
    return true;
}

bool CircularPannerWidget::toggleDotSolo (int dot)
{
    // The index is checked against the current row, which the controller may have rebuilt since
    // the caller got it.
    if (controller == nullptr || dot < 0 || dot >= (int) controller->getRowState (row).dots.size())
        return false;
    controller->toggleInputSolo (row, dot);
    repaint();
    return true;
}

// Both the mask and the layout must cover the position. A speaker that is painted as on merely
// because it lies beyond the mask has no bit to toggle.
bool CircularPannerWidget::takesSpeakerPress (int s) const noexcept
{
    return s >= 0 && s < maskSpeakerCount && hasLayout && layout.numChannels >= 1 && s < layout.countMainSpeakers();
}

//==============================================================================
void CircularPannerWidget::beginHandleGesture()
{
    // Set even without a live source, because mouseDrag() uses the flag to tell a handle drag from
    // a dot drag. The parameters only get their begin call when the source is there.
    handleGestureActive = true;
    if (sourceAlive())
        for (const auto* id : { &paramX, &paramY })
            if (id->isNotEmpty())
                source->beginGesture (*id);
}

void CircularPannerWidget::endHandleGesture()
{
    // mouseUp() calls this on every left release, so the flag keeps an end from being sent without
    // a begin. The caller clears the flag afterwards.
    if (handleGestureActive && sourceAlive())
        for (const auto* id : { &paramX, &paramY })
            if (id->isNotEmpty())
                source->endGesture (*id);
}

// The topmost item under the pointer takes the press. A plain press selects a dot or grabs the
// handle, shift switches a dot or speaker on or off, alt solos it, and both keys together send any
// item to the back. The handle treats shift or alt alone as a plain press.
void CircularPannerWidget::mouseDown (const juce::MouseEvent& event)
{
    if (readOnly)
        return;
    // Handled before the disabled and controller checks, so the callback also works on a disabled
    // panner, though not on a read-only one.
    if (event.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick();
        return;
    }
    if (isDisabled() || controller == nullptr)
        return;

    // Each left press decides anew what a drag will move; only a plain dot press or a grabbed
    // handle sets these again below.
    dragging = false;
    draggedDot = -1;
    handleGestureActive = false;
    pressPoint = event.position;

    const bool shift = event.mods.isShiftDown();
    const bool alt = event.mods.isAltDown();
    const auto point = event.position;
    const auto order = controller->getDrawOrder (row); // a copy: the handlers may rebuild it

    // Walks the paint order backwards, so the item drawn last, on top, is tried first. A miss
    // continues with the item beneath; the first hit returns.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
    {
        const auto& item = *it;
        if (item.type == SurroundDrawItem::dotItem)
        {
            const int dot = findDotIndex (item.source);
            if (dot < 0 || ! hitTestDot (dot, point))
                continue;
            if (shift && alt)
                controller->sendToBack (row, item);
            else if (alt)
            {
                const auto& d = controller->getRowState (row).dots[(size_t) dot];
                // Solo needs a dot with an input and a controller with both engine objects. When
                // one is missing the press is still used up and does not reach the items below.
                if (d.input >= 0 && controller->getEnginePanner() != nullptr && controller->getEngineScene() != nullptr)
                    controller->toggleInputSolo (row, dot);
                repaint();
            }
            else if (shift)
                toggleDotEnabled (dot);
            else
            {
                controller->selectDot (row, dot);
                // Only a plain press sets this, so a press with shift or alt can never start
                // moving the dot.
                draggedDot = dot;
                repaint();
            }
            return;
        }

        if (item.type == SurroundDrawItem::speakerItem)
        {
            const int s = item.speaker;
            // A plain press on a speaker changes nothing, but it returns below all the same, so it
            // neither reaches items underneath nor clears the selection.
            if (! takesSpeakerPress (s) || ! hitTestSpeaker (s, point))
                continue;
            if (shift && alt)
                controller->sendToBack (row, item);
            else if (alt)
                toggleSpeakerSolo (s);
            else if (shift)
                toggleSpeakerEnabled (s);
            return;
        }

        if (item.type == SurroundDrawItem::handleItem)
        {
            if (! hitTestHandle (point))
                continue;
            // Comes before the click timing, so sending the handle to the back does not count as
            // the first half of a double click.
            if (shift && alt)
            {
                controller->sendToBack (row, item);
                return;
            }
            const auto now = clockMs ? clockMs() : (juce::int64) juce::Time::getMillisecondCounterHiRes();
            // Presses at 1000 and 1400 ms make a double click; at 1000 and 1500 they do not, as
            // the limit is exclusive. The flag keeps the very first press from being compared with
            // a time that was never recorded.
            const bool doubleClick = hasLastHandleClick && now - lastHandleClickMs < doubleClickMs;
            lastHandleClickMs = now;
            hasLastHandleClick = true;
            if (doubleClick)
            {
                // Forgetting the time makes a third quick press count as a new first one, not as a
                // second double click.
                lastHandleClickMs = 0;
                hasLastHandleClick = false;
                // No gesture begins here, so dragging on after a double click leaves the handle
                // where the reset put it.
                controller->resetMasterPosition (row);
            }
            else
            {
                beginHandleGesture();
                repaint();
            }
            return;
        }
    }

    // The press hit nothing: a running speaker solo ends and the selection is cleared.
    refreshFromController();
}

void CircularPannerWidget::mouseDrag (const juce::MouseEvent& event)
{
    if (readOnly || isDisabled() || controller == nullptr)
        return;
    if (! dragging)
    {
        // The rounded distance must reach 3 pixels before anything moves, so a click with a slight
        // shake edits nothing: 2.4 is ignored, 2.6 starts the drag. Once started, moving back near
        // the press point still counts.
        if (juce::roundToInt (event.position.getDistanceFrom (pressPoint)) < 3)
            return;
        dragging = true;
    }

    const auto p = pixelToPanner (event.position.x, event.position.y);
    if (handleGestureActive)
    {
        // Parameters run from 0 to 1 and panner coordinates from -1 to 1: x = 0.5 is written as
        // 0.75, and the centre as 0.5.
        if (sourceAlive())
        {
            if (paramX.isNotEmpty())
                source->setValue (paramX, (p.x + 1.0f) / 2.0f);
            if (paramY.isNotEmpty())
                source->setValue (paramY, (p.y + 1.0f) / 2.0f);
        }
        // The row is set directly as well, so the handle follows the mouse even when there is no
        // live source or no parameter id.
        controller->setRowMasterPosition (row, p.x, p.y);
    }
    else if (draggedDot >= 0 && draggedDot < (int) controller->getRowState (row).dots.size())
    {
        controller->setDotPosition (row, draggedDot, p.x, p.y);
    }
    repaint();
}

void CircularPannerWidget::mouseUp (const juce::MouseEvent& event)
{
    // Releasing the right button must not end a drag of the left one.
    if (readOnly || event.mods.isRightButtonDown())
        return;
    // Must run before the flag is cleared below, because it sends the end calls only while the
    // flag is set.
    endHandleGesture();
    dragging = false;
    draggedDot = -1;
    handleGestureActive = false;
}

void CircularPannerWidget::mouseDoubleClick (const juce::MouseEvent&)
{
    // Only for read-only panners; editable ones time double clicks on the handle themselves, in
    // mouseDown().
    if (readOnly && onReadOnlyDoubleClick)
        onReadOnlyDoubleClick();
}

//==============================================================================
juce::String CircularPannerWidget::localised (const juce::String& key, const juce::String& fallback) const
{
    const auto reference = "$locales." + key;
    const auto text = getResolver().resolve (reference);
    // A reference that comes back empty or unchanged has no translation, and the fallback is used.
    return text.isEmpty() || text == reference ? fallback : text;
}

juce::String CircularPannerWidget::getStatusText() const
{
    const auto unselected = [this]
    { return localised ("shared_surround.panner_status_unselected", "Select a dot to edit"); };

    if (controller == nullptr)
        return unselected();
    // A missing device outranks the selection, since paint() shows the status line for it even
    // where no selection status was asked for.
    if (! controller->isAudioDeviceAvailable())
        return "No audio device selected.";

    // Keys count from 0 and are shown from 1 for channels and from A for delays: key 0 reads
    // "Channel 1" or "Delay A", key 2 "Channel 3" or "Delay C". A negative key counts as no
    // selection.
    const auto selected = controller->getRowState (row).selectedSource;
    if (selected.kind == 1 && selected.key >= 0)
        return localised ("shared_surround.panner_status_channel_selected", "Channel {channel} selected")
            .replace ("{channel}", juce::String (selected.key + 1));
    if (selected.kind == 2 && selected.key >= 0)
        return localised ("shared_surround.panner_status_delay_selected", "Delay {delay} selected")
            .replace ("{delay}", juce::String::charToString ((juce::juce_wchar) ('A' + selected.key)));
    return unselected();
}

namespace
{
struct PaintSizes
{
    float dotRadius, labelFont, glowWidth, crossFactor;
};

PaintSizes sizesFor (bool thumbnail)
{
    // The thumbnail sizes are 0.8 of the full ones throughout; keep that ratio when changing
    // either set.
    return thumbnail ? PaintSizes { 6.4f, 8.0f, 2.4f, 0.8f } : PaintSizes { 8.0f, 10.0f, 3.0f, 1.0f };
}
} // namespace

void CircularPannerWidget::paintLabel (juce::Graphics& g, const juce::String& text, juce::Point<float> centre,
                                       juce::Colour colour)
{
    if (text.isEmpty())
        return;
    const auto sizes = sizesFor (thumbnailMode);
    g.setColour (colour);
    g.setFont (makeApplicationFont (sizes.labelFont * getFontScale(), juce::Font::bold));
    // The box is the square around the circle and does not grow with the font scale; the last
    // argument turns the ellipsis off for text that is too wide.
    g.drawText (text, squareAround (centre, sizes.dotRadius), juce::Justification::centred, false);
}

void CircularPannerWidget::paintBackgroundIcon (juce::Graphics& g)
{
    if (icon == nullptr || iconOpacity <= 0.0f)
        return;
    const auto primary = tinted (iconColour);
    const auto secondary = tinted (iconSecondaryColour);
    // Copying and recolouring a drawing is too much work for every repaint, so the copy is kept
    // until a tinted colour changes.
    if (recolouredIcon == nullptr || primary != recolouredWith || secondary != recolouredSecondaryWith)
    {
        // Starts from the untouched original, because the replacements look for black and white,
        // which an already recoloured copy may no longer contain.
        recolouredIcon = icon->createCopy();
        // Through a placeholder, so that the white-to-secondary pass leaves the new colour alone.
        const juce::Colour placeholder (0x01020304);
        recolouredIcon->replaceColour (opaqueBlack(), placeholder);
        recolouredIcon->replaceColour (opaqueWhite(), secondary);
        recolouredIcon->replaceColour (placeholder, primary);
        recolouredWith = primary;
        recolouredSecondaryWith = secondary;
    }

    // The icon never exceeds the disc: with radius 50, a scale of 0.6 gives 60 pixels and a scale
    // of 1.5 is held at 100.
    const float d = std::clamp (2.0f * radius * iconScale, 0.0f, 2.0f * radius);
    const juce::Rectangle<float> area (centreX - d / 2.0f, centreY - d / 2.0f, d, d);
    juce::Graphics::ScopedSaveState save (g);
    juce::Path disc;
    disc.addEllipse (discBounds);
    // The icon's area is a square, so its corners have to be cut off at the disc's edge.
    g.reduceClipRegion (disc);
    recolouredIcon->drawWithin (g, area, juce::RectanglePlacement::centred,
                                iconOpacity * (isDisabled() ? 0.6f : 1.0f));
}

void CircularPannerWidget::paintGrid (juce::Graphics& g)
{
    g.setColour (tinted (gridColour.withAlpha (isDisabled() ? 0.15f : 0.3f)));
    // The cross stops at 92 percent of the radius, and the ring below sits at half that reach.
    const float reach = 0.92f * radius;
    g.drawLine (centreX - reach, centreY, centreX + reach, centreY, 0.5f);
    g.drawLine (centreX, centreY - reach, centreX, centreY + reach, 0.5f);
    const float inner = 0.46f * radius;
    g.drawEllipse (centreX - inner, centreY - inner, 2.0f * inner, 2.0f * inner, 0.5f);
}

void CircularPannerWidget::paintLetters (juce::Graphics& g)
{
    auto colour = letterColour;
    if (isDisabled())
        colour = colour.withAlpha (0.3f);
    g.setColour (tinted (colour));
    g.setFont (makeApplicationFont (13.0f * getFontScale(), juce::Font::plain));
    // Four 16 pixel boxes centred on the axes, each one pixel outside the rim.
    const std::pair<const char*, juce::Point<float>> letters[] = {
        { "F", { centreX - 8.0f, centreY - radius - 17.0f } },
        { "B", { centreX - 8.0f, centreY + radius + 1.0f } },
        { "L", { centreX - radius - 17.0f, centreY - 8.0f } },
        { "R", { centreX + radius + 1.0f, centreY - 8.0f } },
    };
    for (const auto& [text, origin] : letters)
        g.drawText (text, juce::Rectangle<float> (origin.x, origin.y, 16.0f, 16.0f), juce::Justification::centred,
                    true);
}

void CircularPannerWidget::paintStatus (juce::Graphics& g)
{
    // The line sits a third of the radius above the centre, and c is the disc's width at that
    // height by Pythagoras. Radius 90 gives 2 * sqrt (8100 - 900), about 170 pixels, of which the
    // size search below may fill three quarters, about 127.
    const float chordY = centreY - radius / 3.0f;
    const float c = 2.0f * std::sqrt (radius * radius - (radius / 3.0f) * (radius / 3.0f));
    const float limit = 0.75f * c;
    if (limit <= 1.0f)
        return;

    const auto text = getStatusText();
    float size = 10.0f;
    // Finds the largest size, in half steps from 10 to 36, whose text fits the limit. If 10 is
    // already too wide the loop stops at once and size stays 10.
    for (float candidate = 10.0f; candidate <= 36.0f; candidate += 0.5f)
    {
        if (textWidth (makeApplicationFont (candidate * getFontScale(), juce::Font::plain), text) > limit)
            break;
        size = candidate;
    }

    // The text is drawn at three quarters of the size found: 20 becomes 15, and the smallest
    // result, 10, becomes 7.5.
    const auto font = makeApplicationFont (std::max (0.75f * size, 7.5f) * getFontScale(), juce::Font::plain);
    g.setFont (font);
    g.setColour (tinted (isDisabled() ? statusTextColour.withAlpha ((juce::uint8) 76) : statusTextColour));
    const float h = 1.35f * font.getHeight();
    if (textWidth (font, text) <= c)
    {
        g.drawText (text, juce::Rectangle<float> (centreX - c / 2.0f, chordY - h / 2.0f, c, h),
                    juce::Justification::centred, false);
        return;
    }
    // A thumbnail's chord is too short for the whole line at the smallest size: two lines.
    g.drawFittedText (text, juce::Rectangle<float> (centreX - c / 2.0f, chordY - h, c, 2.0f * h).toNearestInt(),
                      juce::Justification::centred, 2, 1.0f);
}

void CircularPannerWidget::paintSpeaker (juce::Graphics& g, int position, int channel)
{
    if (channel < 0 || channel >= sablor::maxLayoutSpeakers)
        return;
    const auto sizes = sizesFor (thumbnailMode);
    const float R = sizes.dotRadius;
    const auto& speaker = layout.speakers[channel];
    // A position the mask does not cover counts as on. The test against 16 comes before the shift,
    // which must stay within the mask's bits.
    const bool on = position >= maskSpeakerCount || (position < 16 && (speakerMask & (1u << position)) != 0);
    const bool height = speaker.z > 0.5f;
    const bool disabled = isDisabled();

    juce::Colour fill;
    if (disabled)
        fill = speakerOffColour.withAlpha ((juce::uint8) 51);
    else if (height)
        fill = on ? speakerTopColour : speakerTopColour.withAlpha ((juce::uint8) 128);
    else
        fill = on ? speakerOnColour : speakerOffColour;

    const auto centre = speakerToPixel (channel);
    const auto box = squareAround (centre, R);
    g.setColour (tinted (fill));
    // An off speaker is a ring instead of a filled circle. Shrinking the box by half the line
    // width keeps the stroke's outer edge at radius R. A disabled panner fills all speakers
    // faintly, whatever the mask says.
    if (on || disabled)
        g.fillEllipse (box);
    else
        g.drawEllipse (box.reduced (0.75f), 1.5f);

    const float alpha = disabled ? 0.2f : (on ? 1.0f : 0.3f);
    // A transparent outline colour means no outline at all.
    if (! speakerOutlineColour.isTransparent())
    {
        g.setColour (tinted (speakerOutlineColour.withMultipliedAlpha (alpha)));
        g.drawEllipse (box.reduced (0.75f), 1.5f);
    }
    paintLabel (g, speaker.label, centre, tinted (speakerLabelColour.withMultipliedAlpha (alpha)));
}

// Needs a controller; paint() returns before its draw loop when there is none.
void CircularPannerWidget::paintHandle (juce::Graphics& g)
{
    const auto sizes = sizesFor (thumbnailMode);
    const float R = sizes.dotRadius;
    const auto& state = controller->getRowState (row);
    const auto centre = pannerToPixel (state.masterX, state.masterY);
    g.setColour (tinted (handleColour));
    g.fillEllipse (squareAround (centre, R));

    g.setColour (tinted (handleDetailColour.withAlpha ((juce::uint8) 128)));
    // The cross reaches past the circle by 3 pixels, 2.4 in a thumbnail: 11 from the centre at
    // full size, 8.8 in a thumbnail.
    const float reach = 3.0f * sizes.crossFactor + R;
    g.drawLine (centre.x - reach, centre.y, centre.x + reach, centre.y, 1.0f);
    g.drawLine (centre.x, centre.y - reach, centre.x, centre.y + reach, 1.0f);
    g.drawEllipse (squareAround (centre, R).reduced (0.75f), 1.5f);
}

void CircularPannerWidget::paintDot (juce::Graphics& g, int dot)
{
    const auto& state = controller->getRowState (row);
    // Also catches the -1 that findDotIndex() gives for a draw item whose source has no dot.
    if (dot < 0 || dot >= (int) state.dots.size())
        return;
    const auto& d = state.dots[(size_t) dot];
    const auto sizes = sizesFor (thumbnailMode);
    const float R = sizes.dotRadius;
    const float a = d.enabled ? 1.0f : 0.3f;
    const int kind = d.source.kind;
    const auto live = pannerToPixel (d.liveX, d.liveY);

    // A thumbnail shows only the live position, with no edit circle and no selection mark.
    if (thumbnailMode)
    {
        g.setColour (liveDotColour (kind).withMultipliedAlpha (a));
        g.fillEllipse (squareAround (live, R));
        paintLabel (g, d.label, live, tinted (dotLabelColour.withMultipliedAlpha (a)));
        return;
    }

    const bool selected = dot == state.selectedDot;
    const auto edit = pannerToPixel (d.x, d.y);
    // The live circle goes down first, so the edit circle covers it while the two positions
    // coincide. A switched-off dot gets neither live circle nor glow, only its edit circle at 0.3.
    if (d.enabled)
    {
        g.setColour (liveDotColour (kind));
        g.fillEllipse (squareAround (live, R));
        paintLabel (g, d.label, live, tinted (dotLabelColour));
        if (selected)
        {
            g.setColour (tinted (selectionColour.withAlpha ((juce::uint8) 102)));
            // At full size the glow has radius 11, and the edit circle of radius 8 painted over it
            // leaves a 3 pixel ring visible.
            g.fillEllipse (squareAround (edit, R + sizes.glowWidth));
        }
    }

    g.setColour (dotFillColour (kind, a));
    g.fillEllipse (squareAround (edit, R));
    if (selected)
    {
        g.setColour (tinted (selectionColour.withMultipliedAlpha (a)));
        g.drawEllipse (squareAround (edit, R).reduced (0.75f), 1.5f);
    }
    paintLabel (g, d.label, edit, tinted (dotLabelColour.withMultipliedAlpha (a)));
}

void CircularPannerWidget::paint (juce::Graphics& g)
{
    Widget::paint (g);
    if (radius < 1.0f)
        return;

    paintBackgroundIcon (g);
    paintGrid (g);
    if (! readOnly)
        paintLetters (g);
    // The missing device is shown on every panner, the selection only where asked for.
    if (showSelectionStatus || (controller != nullptr && ! controller->isAudioDeviceAvailable()))
        paintStatus (g);

    // Without a usable controller there is no draw order to follow, so the speakers are painted in
    // layout order, and ellipse, dots and handle are left out.
    if (controller == nullptr || isDisabled())
    {
        if (hasLayout && layout.numChannels > 0)
        {
            int indices[sablor::maxLayoutSpeakers] = {};
            const int count = layout.getMainSpeakerIndices (indices);
            for (int s = 0; s < count; ++s)
                paintSpeaker (g, s, indices[s]);
        }
        return;
    }

    const auto& state = controller->getRowState (row);
    {
        // The clip to the disc holds for the ellipse alone; it is undone at the end of this block,
        // so that speakers and dots on the rim are painted whole.
        juce::Graphics::ScopedSaveState save (g);
        juce::Path disc;
        disc.addEllipse (discBounds);
        g.reduceClipRegion (disc);
        const auto centre = pannerToPixel (state.masterX, state.masterY);
        // The extents are fractions of the disc's radius, centred on the handle: with radius 50,
        // an extentX of 0.5 makes the ellipse 50 pixels wide.
        const juce::Rectangle<float> ellipse (centre.x - radius * state.extentX, centre.y - radius * state.extentY,
                                              2.0f * radius * state.extentX, 2.0f * radius * state.extentY);
        g.setColour (tinted (ellipseFillColour));
        g.fillEllipse (ellipse);
        g.setColour (tinted (ellipseStrokeColour));
        g.drawEllipse (ellipse, 1.5f);
    }

    const auto order = controller->getDrawOrder (row);
    // Later items cover earlier ones, the order mouseDown() relies on when it searches from the
    // end. Items whose dot or speaker no longer exists resolve to -1, which the paint methods
    // skip.
    for (const auto& item : order)
    {
        if (item.type == SurroundDrawItem::speakerItem)
        {
            if (hasLayout)
                paintSpeaker (g, item.speaker, mainSpeakerChannel (item.speaker));
        }
        else if (item.type == SurroundDrawItem::handleItem)
            paintHandle (g);
        else if (item.type == SurroundDrawItem::dotItem)
            paintDot (g, findDotIndex (item.source));
    }
}

void registerSurroundWidgetTypes()
{
    // The factory learns the type name here, so this has to run before it is asked to build such a
    // widget.
    WidgetFactory::registerType ("circular_panner", widgetCreatorFor<CircularPannerWidget>());
}
