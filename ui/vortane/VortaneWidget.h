#pragma once

#include "ui/vortane/VortaneEditorComponent.h"
#include "ui/widgets/Widget.h"

#include <functional>
#include <memory>

/** The toolkit widget that shows one Vortane unit: full size in an editor panel, or as a
    read-only thumbnail. Owns the unit's disc editor, sizes it to its own bounds and forwards
    its operations to it. A widget built from a layout node has no unit and so no editor;
    every operation then does nothing (or reports the stored flag). Message thread only. */
class VortaneWidget : public Widget
{
public:
    /** The editor; adds nothing to the component it derives from. */
    class Impl : public VortaneEditorComponent
    {
    public:
        using VortaneEditorComponent::VortaneEditorComponent;
        ~Impl() override = default;
    };

    /** The "vortane_widget" node form: thumbnail from "thumbnail_mode", else "read_only". */
    VortaneWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                   const WidgetCreationContext& context);
    ~VortaneWidget() override;

    static std::unique_ptr<VortaneWidget> create (VortaneData* unit, bool thumbnail, PropertyResolver& resolver,
                                                  const TemplateRegistry& templates,
                                                  const WidgetCreationContext& context);

    void resized() override;
    juce::Rectangle<int> getIntrinsicSize() override;

    void rescale();
    void clearAll();
    void clearAttackPath();
    void clearReleasePath();
    void clearTaps();
    void setBeats (float beats);
    void setTimeSeconds (float seconds);
    void setSync (bool sync);
    void setScope (bool global);
    void setStaticMode (bool shouldBeStatic);
    void setGridEnabled (bool enabled);
    void setTransformLocked (bool locked);
    void setGlobalPhase (float phase, bool active);
    /** The record is copied; null: no voice shown. */
    void setVoiceDisplay (const VortaneVoiceRecord* record, bool active);
    void resetPathIndices();
    void setColourScheme (const VortaneColourScheme& scheme);
    void setLayoutMetrics (const VortaneLayoutMetrics& metrics);
    void setToolbarTexts (const VortaneToolbarTexts& texts);
    void setOnTapAdded (std::function<void()> callback);
    void setOnTapRemoved (std::function<void()> callback);
    void setOnDataChanged (std::function<void()> callback);
    /** Where the editor's changes of the shown voice state go (VortaneVoiceExchange bits). */
    void setOnVoiceRequest (std::function<void (uint32_t)> callback);

    juce::String getInteractionModeName() const;
    bool isAnimating() const;
    bool isGridEnabled() const;
    bool isGridVisible() const;
    bool isStaticMode() const noexcept { return staticMode; }
    bool isThumbnail() const noexcept { return thumbnail; }
    Impl* getEditor() const noexcept { return editor.get(); }

private:
    void rebuildEditor();
    void notify();
    void syncStaticMode();

    VortaneData* unit = nullptr;
    bool thumbnail = false;
    bool staticMode = false;
    VortaneColourScheme colourScheme = makeDefaultVortaneColourScheme();
    VortaneLayoutMetrics layoutMetrics = makeDefaultVortaneLayoutMetrics();
    VortaneToolbarTexts toolbarTexts;
    std::function<void()> onTapAdded, onTapRemoved, onDataChanged;
    std::function<void (uint32_t)> onVoiceRequest;
    std::unique_ptr<Impl> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VortaneWidget)
};

/** Gives the widget factory the "vortane_widget" type. Message thread only; the editor's
    start-up calls it before any layout is built. */
void registerVortaneWidgetTypes();
