/*
 * Turns a node into a shape by looking up its "template" word in a fixed table of builders. A word
 * outside the table may name a user template, whose chain is followed until a known kind turns up.
 * The node is then copied and merged with its templates, and that kind's builder runs on the copy.
 * The tint is attached last, whichever way the shape was made.
 */
#include "ui/widgets/ShapeFactory.h"

#include "ui/resources/TemplateRegistry.h"
#include "ui/resources/VarTrees.h"
#include "ui/widgets/ArcShape.h"
#include "ui/widgets/CircleShape.h"
#include "ui/widgets/IconShape.h"
#include "ui/widgets/LineShape.h"
#include "ui/widgets/RectShape.h"
#include "ui/widgets/RoundedRectShape.h"
#include "ui/widgets/TextShape.h"
#include "ui/widgets/TriangleShape.h"

#include <functional>
#include <set>

namespace
{
using Builder = std::function<std::unique_ptr<Shape> (const juce::var&, PropertyResolver&, const juce::File&)>;

// The pointer leads into a static map that is not changed after the first call builds it, so
// callers may hold on to it. Matching is case-sensitive.
const Builder* findBuilder (const juce::String& kind)
{
    // Only "icon" uses the folder; the other entries accept it so that one signature fits the
    // whole table.
    static const std::map<juce::String, Builder> builders {
        { "text", [] (const juce::var& n, PropertyResolver& r, const juce::File&) { return createTextShape (n, r); } },
        { "rectangle", [] (const juce::var& n, PropertyResolver& r, const juce::File&) { return createRectShape (n, r); } },
        { "rounded_rect", [] (const juce::var& n, PropertyResolver& r, const juce::File&) { return createRoundedRectShape (n, r); } },
        { "circle", [] (const juce::var& n, PropertyResolver& r, const juce::File&) { return createCircleShape (n, r); } },
        { "arc", [] (const juce::var& n, PropertyResolver& r, const juce::File&) { return createArcShape (n, r); } },
        { "line", [] (const juce::var& n, PropertyResolver& r, const juce::File&) { return createLineShape (n, r); } },
        { "triangle", [] (const juce::var& n, PropertyResolver& r, const juce::File&) { return createTriangleShape (n, r); } },
        { "icon", [] (const juce::var& n, PropertyResolver& r, const juce::File& f) { return createIconShape (n, r, f); } },
    };
    const auto it = builders.find (kind);
    return it != builders.end() ? &it->second : nullptr;
}

/** The first shape kind along the template chain from the name; empty when none. */
juce::String findKindAlongChain (const juce::String& name, const TemplateRegistry& templates)
{
    std::set<juce::String> seen;
    auto current = name;
    // The set ends a circular chain: if a names b and b names a, the second visit to a fails to
    // insert and the result is empty.
    while (current.isNotEmpty() && seen.insert (current).second)
    {
        if (isShapeKind (current))
            return current;
        current = templates.getTemplate (current).getProperty ("template", {}).toString();
    }
    return {};
}
} // namespace

bool isShapeKind (const juce::String& templateName) { return findBuilder (templateName) != nullptr; }

std::unique_ptr<Shape> createShape (const juce::var& node, PropertyResolver& resolver, const TintSettings* tint,
                                    const juce::File& iconFolder, const TemplateRegistry* templates)
{
    if (! node.isObject())
        return nullptr;

    const auto kind = node.getProperty ("template", {}).toString();
    const auto* builder = findBuilder (kind);
    std::unique_ptr<Shape> shape;

    if (builder != nullptr)
    {
        shape = (*builder) (node, resolver, iconFolder);
    }
    else if (templates != nullptr && kind.isNotEmpty())
    {
        const auto baseKind = findKindAlongChain (kind, *templates);
        if (baseKind.isEmpty())
            return nullptr;
        // A plain juce::var copy would share the object, and the merge would then write into the
        // caller's node.
        auto merged = deepCopyVar (node);
        templates->applyTemplate (merged);
        // The builder gets a node that names the kind directly instead of the user template.
        merged.getDynamicObject()->setProperty ("template", baseKind);
        // Needs no null check, because findKindAlongChain() returns only names found in this same
        // table, or the empty result handled above.
        shape = (*findBuilder (baseKind)) (merged, resolver, iconFolder);
    }

    // Stored as a bare pointer, so the settings must outlive the shape's use of them.
    if (shape != nullptr && tint != nullptr)
        shape->tint = tint;
    return shape;
}
