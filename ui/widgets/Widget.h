#pragma once

#include "ui/resources/PropertyResolver.h"
#include "ui/widgets/Shape.h"
#include "ui/widgets/WidgetCreationContext.h"
#include "ui/widgets/WidgetSizeConstraints.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

class TemplateRegistry;
class TextShape;
class ValueDisplayWidget;

/** The base of every declarative widget: built from one layout node, drawn entirely with
    named shapes, restyled by the state blocks "disabled", "selected", "hover" and "active",
    owning its child widgets, and sized by constraints derived from the node. Message thread
    only. */
class Widget : public juce::Component, public juce::TooltipClient
{
public:
    using NamedShape = std::pair<juce::String, std::unique_ptr<Shape>>;

    Widget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates, bool isContainer,
            const WidgetCreationContext& context);
    ~Widget() override;

    // Framework
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void enablementChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    juce::String getTooltip() override { return {}; }

    // Overridable by concrete widgets
    virtual juce::String getParameterId() const { return {}; }
    virtual juce::StringArray getParameterIds() const;
    virtual juce::String getDebugDescription() const { return "h/v align: -"; }
    virtual juce::Rectangle<int> getIntrinsicSize();
    virtual juce::Rectangle<int> getPreferredSize() { return getCachedIntrinsicSize(); }
    virtual juce::Rectangle<int> getLayoutBounds() const { return getLocalBounds(); }
    virtual void childEnabledChanged (Widget& child, bool enabled) {}
    virtual void setWidgetEnabled (bool enabled);
    virtual void refresh();
    virtual void updateShapesFromState() {}
    virtual int getLabelPadding() const { return 6; }
    virtual void buildChildren (const juce::var& list);

    // Hooks for the layout widgets and parameter-bound widgets
    /** True for box and grid layouts, which a relayout request stops at. */
    virtual bool isLayoutWidget() const { return false; }
    virtual void invalidateLayout() {}
    /** Widgets that take a "param_id" bind it here. */
    virtual void bindParameter (const juce::String& parameterId) {}

    void setSelected (bool shouldBeSelected);
    void setInteractionState (int newState);
    void resetInteractionState() { setInteractionState (0); }

    void markValueDirty (bool relayout);
    void requestParentLayout();
    void applyVisualState();

    bool setText (const juce::String& text);
    bool setShapeText (const juce::String& shapeName, const juce::String& text);
    void setTextShapeText (TextShape& shape, const juce::String& text);

    void setValueDisplayFormat (const juce::String& format, const juce::String& formatter);
    void showValueDisplay (const juce::String& text, juce::Point<int> offset);
    void showValueDisplayValue (double value, juce::Point<int> mousePosition);
    void hideValueDisplay();
    juce::String getValueLabel() const;
    ValueDisplayWidget* findValueDisplayChild() const;
    /** The key of this widget's read-out. */
    juce::String getValueDisplayKey() const;

    int measureLabelWidth() const;
    bool isParameterBound() const;
    juce::Rectangle<int> getCachedIntrinsicSize();
    float getMaxStateValue (const juce::String& shapeName, const juce::String& property, float start) const;

    void applyPreferredSize (const juce::var& node);
    void applyLayoutConstraints (const juce::var& node);

    /** The first shape of that name, or null. */
    Shape* findShape (const juce::String& name) const;

    const juce::String& getQualifiedId() const noexcept { return qualifiedId; }
    const juce::String& getParentHAlign() const noexcept { return parentHAlign; }
    const juce::String& getParentVAlign() const noexcept { return parentVAlign; }
    void setParentAlignments (const juce::String& h, const juce::String& v) { parentHAlign = h; parentVAlign = v; }
    int getDepth() const noexcept { return depth; }
    const WidgetSizeConstraints& getConstraints() const noexcept { return constraints; }
    const std::vector<NamedShape>& getShapes() const noexcept { return shapes; }
    const std::vector<std::unique_ptr<Widget>>& getChildWidgets() const noexcept { return children; }
    IParameterSource* getParameterSource() const noexcept { return parameterSource; }
    PropertyResolver& getResolver() const noexcept { return *resolver; }
    const TemplateRegistry& getTemplates() const noexcept { return *templates; }
    SizeGroupManager* getSizeGroups() const noexcept { return sizeGroups; }
    const juce::var& getContainerNode() const noexcept { return containerNode; }
    const WidgetCreationContext& getContext() const noexcept { return context; }
    const DebugOutlineSettings& getDebugSettings() const noexcept { return debugSettings; }
    int getInteraction() const noexcept { return interaction; }
    /** The component's enabled state, ancestors included: what the widget draws and acts on. */
    bool isDisabled() const noexcept { return ! isEnabled(); }
    /** The state last given to setWidgetEnabled, whatever the ancestors'. */
    bool isWidgetEnabled() const noexcept { return ! disabled; }
    bool isSelected() const noexcept { return selected; }
    const juce::String& getWireName() const noexcept { return wireName; }
    const juce::var& getStateBlock (const juce::String& state) const;

protected:
    /** Stores the bound source and takes its token; null leaves no token. */
    void setParameterBinding (IParameterSource* source);
    /** Resolves the key and shows it as this widget's label (own "label" text shape, else the
        sibling "<parent id>.label"). */
    void applyLabelKey (const juce::String& key);

    /** After a text shape's text changed; widgets that draw their shapes on layers of their
        own repaint those. */
    virtual void shapeTextChanged() {}

    void addShape (const juce::String& name, std::unique_ptr<Shape> shape);
    void addChildWidget (std::unique_ptr<Widget> child);
    /** For the containers, which derive their sizes from their children. */
    WidgetSizeConstraints& editConstraints() noexcept { return constraints; }

private:
    // First, so the resolver and templates outlive everything else this widget owns.
    std::shared_ptr<const void> resourcesInUse;

    void readSizeGroups (const juce::var& node);
    void readStateBlocks (const juce::var& block);
    void addStateOnlyShapes (const juce::var& block, juce::StringArray& known);
    juce::var prepareStateBlock (const juce::var& block);
    void loadStateIcons();
    void applyBlock (const juce::var& block);
    void stateChanged();
    void deriveConstraintsAfterTextChange();
    void repaintAcrossAncestors (juce::Rectangle<int> areaInParent);
    juce::Rectangle<int> textRepaintArea (const TextShape& shape) const;
    std::optional<juce::String> readGroupName (const juce::var& node, const char* key);
    juce::String textOfLabelShape() const;

    juce::String qualifiedId, parentHAlign, parentVAlign;
    int depth = 0;
    juce::String valueDisplayFormat, valueDisplayFormatter;
    WidgetSizeConstraints constraints;
    std::vector<NamedShape> shapes;
    std::vector<std::unique_ptr<Widget>> children;
    juce::var hoverBlock, activeBlock, disabledBlock, selectedBlock;
    PropertyResolver* resolver;
    const TemplateRegistry* templates;
    IParameterSource* parameterSource = nullptr;
    std::weak_ptr<int> lifetimeToken;
    SizeGroupManager* sizeGroups = nullptr;
    juce::var containerNode;
    WidgetCreationContext context;
    DebugOutlineSettings debugSettings;
    int interaction = 0;
    bool disabled = false, selected = false;
    bool constraintsApplied = false;
    bool intrinsicCached = false;
    juce::Rectangle<int> cachedIntrinsic;
    bool stateDirty = true, valueDirty = true;
    bool applying = false;
    juce::String wireName;
    WidgetWireRegistry* wireRegistry = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Widget)
};

/** Depth-first, pre-order: the root, then its widget children recursively; null when none. */
Widget* findWidgetByQualifiedId (Widget* root, const juce::String& id);
