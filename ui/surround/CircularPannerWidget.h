#pragma once

#include "engine/ChannelLayouts.h"
#include "ui/widgets/IParameterListener.h"
#include "ui/widgets/Widget.h"

#include <cstdint>
#include <functional>
#include <memory>

class SurroundUIController;
struct SurroundSourceId;
struct SurroundDrawItem;

/** The "circular_panner" widget: a disc showing one row of a SurroundUIController, with the
    layout's speakers, the row's dots, the master handle and its extent ellipse. Edits go
    through the controller (dots), the bound parameter source (master handle) and the
    speaker-mask listeners (speaker enables and solo previews). It reads no parameter value
    itself. Message thread only, except parameterValueChanged. */
class CircularPannerWidget : public Widget, public IParameterListener
{
public:
    class SpeakerMaskListener
    {
    public:
        virtual ~SpeakerMaskListener() = default;
        /** The user changed which main speakers are enabled. */
        virtual void speakerMaskChanged (CircularPannerWidget* panner, uint16_t mask) = 0;
        /** A solo preview started, changed or ended (then with the restored mask). */
        virtual void speakerSoloMaskChanged (CircularPannerWidget* panner, uint16_t mask) = 0;
    };

    CircularPannerWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                          const WidgetCreationContext& context);
    ~CircularPannerWidget() override;

    // Widget
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    juce::StringArray getParameterIds() const override;
    juce::Rectangle<int> getIntrinsicSize() override { return { 0, 0, 160, 160 }; }
    void updateShapesFromState() override;

    // IParameterListener; any thread
    void parameterValueChanged (const juce::String& id, float normalisedValue) override;

    // For the controller, the tab and the Dashboard
    void setController (SurroundUIController* newController) noexcept { controller = newController; }
    SurroundUIController* getController() const noexcept { return controller; }
    void setRow (int newRow) noexcept { row = newRow; }
    int getRow() const noexcept { return row; }
    void setChannelLayout (const sablor::ChannelLayoutInfo& info);
    bool hasChannelLayout() const noexcept { return hasLayout; }
    const sablor::ChannelLayoutInfo& getChannelLayout() const noexcept { return layout; }
    void setSpeakerMask (uint16_t mask, int speakerCount);
    uint16_t getSpeakerMask() const noexcept { return speakerMask; }
    int getMaskSpeakerCount() const noexcept { return maskSpeakerCount; }
    bool isSoloActive() const noexcept { return soloActive; }
    void addSpeakerMaskListener (SpeakerMaskListener* listener) { speakerMaskListeners.add (listener); }
    void removeSpeakerMaskListener (SpeakerMaskListener* listener) { speakerMaskListeners.remove (listener); }
    void refreshFromController();

    // Gestures
    void toggleSpeakerSolo (int s);
    void endSpeakerSolo();
    /** Ends a preview without telling the listeners: the restored state brings its own mask. */
    void dropSpeakerSolo();
    void toggleSpeakerEnabled (int s);
    bool toggleDotEnabled (int dot);
    bool toggleDotSolo (int dot);

    // Geometry
    juce::Point<float> pannerToPixel (float x, float y) const noexcept;
    juce::Point<float> pixelToPanner (float px, float py) const noexcept;
    static juce::Point<float> clampToUnitDisc (juce::Point<float> p) noexcept;
    juce::Point<float> speakerToPixel (int channel) const noexcept;
    bool hitTestDot (int dot, juce::Point<float> point) const;
    bool hitTestSpeaker (int s, juce::Point<float> point) const;
    bool hitTestHandle (juce::Point<float> point) const;
    int findDotIndex (const SurroundSourceId& source) const;
    float getCentreX() const noexcept { return centreX; }
    float getCentreY() const noexcept { return centreY; }
    float getRadius() const noexcept { return radius; }

    juce::Colour liveDotColour (int kind) const;
    juce::Colour dotFillColour (int kind, float alpha) const;

    juce::String getStatusText() const;

    bool isReadOnly() const noexcept { return readOnly; }
    bool isThumbnail() const noexcept { return thumbnailMode; }
    bool hasBackgroundIcon() const noexcept { return icon != nullptr; }
    bool isDragging() const noexcept { return dragging; }
    int getDraggedDot() const noexcept { return draggedDot; }
    bool isHandleGestureActive() const noexcept { return handleGestureActive; }
    const juce::String& getParamX() const noexcept { return paramX; }
    const juce::String& getParamY() const noexcept { return paramY; }

    std::function<void()> onRightClick;
    std::function<void()> onReadOnlyDoubleClick;
    /** Monotonic milliseconds for the master handle's double click; tests replace it. */
    std::function<juce::int64()> clockMs;

private:
    void loadBackgroundIcon();
    void resolveColours();
    juce::Colour tinted (juce::Colour colour) const;
    bool sourceAlive() const;
    void beginHandleGesture();
    void endHandleGesture();
    void paintBackgroundIcon (juce::Graphics& g);
    void paintGrid (juce::Graphics& g);
    void paintLetters (juce::Graphics& g);
    void paintStatus (juce::Graphics& g);
    void paintSpeaker (juce::Graphics& g, int position, int channel);
    void paintHandle (juce::Graphics& g);
    void paintDot (juce::Graphics& g, int dot);
    void paintLabel (juce::Graphics& g, const juce::String& text, juce::Point<float> centre, juce::Colour colour);
    int mainSpeakerChannel (int position) const noexcept;
    bool takesSpeakerPress (int s) const noexcept;
    juce::String localised (const juce::String& key, const juce::String& fallback) const;

    // Node properties
    juce::String paramX, paramY;
    bool readOnly = false, thumbnailMode = false, showSelectionStatus = false;
    juce::String iconFile;
    float iconOpacity = 0.0f, iconScale = 0.62f;

    IParameterSource* source = nullptr;
    std::weak_ptr<int> sourceToken;
    SurroundUIController* controller = nullptr;
    int row = 0;

    float centreX = 0.0f, centreY = 0.0f, radius = 0.0f;
    juce::Rectangle<float> discBounds;

    bool hasLayout = false;
    sablor::ChannelLayoutInfo layout;

    uint16_t speakerMask = 0;
    int maskSpeakerCount = 0;
    bool soloActive = false;
    uint16_t savedMask = 0;

    bool dragging = false;
    int draggedDot = -1;
    bool handleGestureActive = false;
    juce::int64 lastHandleClickMs = 0;
    bool hasLastHandleClick = false;
    juce::Point<float> pressPoint;

    juce::ListenerList<SpeakerMaskListener> speakerMaskListeners;

    std::unique_ptr<juce::Drawable> icon, recolouredIcon;
    juce::Colour recolouredWith, recolouredSecondaryWith;

    juce::Colour gridColour, statusTextColour, letterColour, speakerOnColour, speakerOffColour, speakerTopColour,
        speakerOutlineColour, speakerLabelColour, channelDotColour, dotLabelColour, selectionColour,
        ellipseFillColour, ellipseStrokeColour, handleColour, handleDetailColour, delayDotColour, delayLiveColour,
        channelLiveColour, iconColour, iconSecondaryColour;
    juce::String iconColourRef, iconSecondaryColourRef;

    const TintSettings* tint = nullptr;

    JUCE_DECLARE_NON_COPYABLE (CircularPannerWidget)
};

/** Gives the widget factory the "circular_panner" type. Message thread only; the editor's
    start-up calls it before any layout is built. */
void registerSurroundWidgetTypes();
