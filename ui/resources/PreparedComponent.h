#pragma once

#include "ui/resources/BoxLayoutDescription.h"
#include "ui/resources/PropertyResolver.h"

#include <optional>
#include <vector>

class TemplateRegistry;

/** A root component of a tab prepared during a resource load: its node with the templates
    merged, the identity of its widget, and the typed description of its tree and skin. Built
    on the loader thread, immutable once published. */
struct PreparedComponent
{
    juce::String id;
    juce::String parentPath;
    int depth = 0;
    juce::String templateName;
    juce::String baseType;
    /** Templates merged and "$container." references resolved; other references stay. */
    juce::var node;
    std::vector<ShapeSpec> shapes;
    std::vector<ShapeSpec> stateOnlyShapes;
    juce::var hoverOverrides, activeOverrides, disabledOverrides, selectedOverrides;
    std::optional<BoxLayoutSpec> boxLayout;
    std::optional<int> minWidth, minHeight, prfWidth, prfHeight, maxWidth, maxHeight;
    std::optional<float> aspectRatio;
    std::optional<int> hGrowth, vGrowth;
    juce::String paramId;
    juce::String wire;
    std::optional<juce::String> widthGroup, heightGroup;
    bool showContainerOutlines = false;
    bool showWidgetOutlines = false;
    juce::uint32 containerOutlineColour = 0xff008000;
    juce::uint32 widgetOutlineColour = 0xff0000ff;
    std::vector<PreparedComponent> children;
};

/** Same limit as the widget factory's: nodes this deep are not described. */
constexpr int maxPreparedDepth = 32;

/** Prepares a deep copy of the node whose "id" becomes the root id when that is not empty.
    Text sizes are measured with the given fonts (the installed ones without a set). */
PreparedComponent prepareComponent (const juce::var& sourceNode, PropertyResolver& resolver,
                                    const TemplateRegistry& templates, const juce::String& rootId,
                                    const ApplicationFontSet* fonts = nullptr);

/** One node of the tree, and a box's children recursively. The chain holds the enclosing
    prepared nodes, innermost first; they must outlive the call. */
PreparedComponent buildPreparedComponent (const juce::var& node, PropertyResolver& resolver,
                                          const TemplateRegistry& templates, const juce::String& parentPath,
                                          int depth, int siblingIndex, const PropertyResolver::ContainerChain& chain,
                                          const ApplicationFontSet* fonts = nullptr);
