/*
 * Resolves "$" references by walking dot paths through the token, semantic and locale tables. The
 * colour, float and int readers all go through resolve, which follows references that lead to
 * further references. Container references take a separate route that rebuilds a whole node, looks
 * each one up in the chain of enclosing nodes, and hands over to resolve when the text found
 * points at a table. Failed table lookups meet in recordFailure, whose set and counter persist
 * between calls.
 */
#include "ui/resources/PropertyResolver.h"

#include "common/Log.h"
#include "ui/resources/VarTrees.h"

#include <limits>

namespace
{
    const juce::String logContext ("PropertyResolver");

    // Far above any real chain of references; only a loop reaches it.
    constexpr int maxReferenceDepth = 32;

    // A "$container." chain may hop through at most this many further references.
    constexpr int maxContainerDepth = 8;

    // Walks the dot path through nested mappings; void when any step is missing.
    juce::var lookupPath (const juce::var& table, const juce::String& path)
    {
        // For "a.b" the first round takes key "a" and moves start to 2; the second finds no
        // further dot and returns the value of "b".
        auto current = table;
        for (int start = 0;;)
        {
            const auto dot = path.indexOfChar (start, '.');
            const auto key = dot < 0 ? path.substring (start) : path.substring (start, dot);

            auto* object = current.getDynamicObject();
            // An empty key covers an empty path, a doubled dot and a dot at either end; all of
            // them give void.
            if (object == nullptr || key.isEmpty())
                return {};

            current = object->getProperty (propertyIdentifier (key));
            if (dot < 0)
                return current;

            start = dot + 1;
        }
    }
} // namespace

PropertyResolver::PropertyResolver (juce::var tokensTable, juce::var semanticsTable, juce::var localeTable)
    : tokens (std::move (tokensTable)), semantics (std::move (semanticsTable)), locale (std::move (localeTable))
{
}

juce::String PropertyResolver::resolve (const juce::String& text)
{
    if (! text.startsWithChar ('$'))
        return text;

    // Carries a hit on the depth limit back up through the recursion, so the failure is recorded
    // under the reference that was asked for, not under the link where the loop happened to stop.
    bool tooDeep = false;
    auto result = resolveReference (text, 0, tooDeep);
    if (tooDeep)
    {
        recordFailure (text);
        return text;
    }
    return result;
}

juce::String PropertyResolver::resolveReference (const juce::String& text, int depth, bool& tooDeep)
{
    if (depth >= maxReferenceDepth)
    {
        tooDeep = true;
        return text;
    }

    const auto rest = text.substring (1);

    for (auto* table : { &tokens, &semantics })
    {
        const juce::String prefix (table == &tokens ? "tokens." : "semantics.");
        if (! rest.startsWith (prefix))
            continue;

        const auto found = lookupPath (*table, rest.substring (prefix.length()));
        // Leaves the table loop for the failure path at the end; the locale test in between cannot
        // match a text with this prefix.
        if (found.isVoid())
            break;

        const auto value = found.toString();
        return value.startsWithChar ('$') ? resolveReference (value, depth + 1, tooDeep) : value;
    }

    if (rest.startsWith ("locales."))
    {
        // 8 is the length of "locales.".
        const auto found = lookupPath (locale, rest.substring (8));
        if (! found.isVoid())
            return found.toString();
    }

    // Records the link that is missing, which in a chain need not be the reference first asked
    // for.
    recordFailure (text);
    return text;
}

void PropertyResolver::recordFailure (const juce::String& text)
{
    // insert reports true only for a text not yet in the set, so the full message appears once per
    // reference.
    if (failedReferences.insert (text).second)
    {
        logError ("Failed to resolve reference: " + text, logContext);
        return;
    }

    const auto before = repeatFailureCount;
    // At the largest int the counter stops, since one more step would overflow.
    if (before == std::numeric_limits<int>::max())
        return;

    repeatFailureCount = before + 1;
    // Summaries come at the 100th repeat, where before is 99, and then at 10000, 20000 and so on.
    if (before == 99 || repeatFailureCount % 10000 == 0)
        logError ("Suppressed " + juce::String (repeatFailureCount) + " repeat resolution failures across "
                      + juce::String ((int) failedReferences.size()) + " distinct references",
                  logContext);
}

juce::Colour PropertyResolver::resolveColour (const juce::String& text)
{
    const auto resolved = resolve (text);

    // A text that still begins with "$" did not resolve. Without this test its letters would go on
    // to the hexadecimal parser at the end.
    if (resolved.startsWithChar ('$'))
        return juce::Colour (failureColour);

    if (resolved.startsWithChar ('#'))
    {
        auto digits = resolved.substring (1);

        // Each digit is doubled: "f80" becomes "ff8800", which the next step turns into
        // 0xffff8800.
        if (digits.length() == 3)
        {
            juce::String widened;
            for (auto c : digits)
                widened << juce::String::charToString (c) << juce::String::charToString (c);
            digits = widened;
        }

        // Six digits carry no alpha, so full opacity is added.
        if (digits.length() == 6)
            return juce::Colour (0xff000000u | (juce::uint32) digits.getHexValue32());

        if (digits.length() == 8)
            return juce::Colour ((juce::uint32) digits.getHexValue32());

        return juce::Colour (failureColour);
    }

    // The top byte is alpha here too: "80ff0000" is half-transparent red, and a bare "ff0000" has
    // alpha 0.
    return juce::Colour::fromString (resolved);
}

float PropertyResolver::resolveFloat (const juce::String& text)
{
    // A failed reference comes back beginning with "$", which getFloatValue reads as 0.
    return resolve (text).getFloatValue();
}

int PropertyResolver::resolveInt (const juce::String& text)
{
    return resolve (text).getIntValue();
}

void PropertyResolver::setDebugOutlineSettings (const DebugOutlineSettings& settings)
{
    // A second call frees the earlier copy, so a pointer obtained from getDebugOutlineSettings
    // must not be kept across it.
    debugOutlines = std::make_unique<DebugOutlineSettings> (settings);
}

juce::var PropertyResolver::resolveContainerReferences (const juce::var& node, const ContainerChain& chain)
{
    if (chain.empty())
        return node;

    return replaceContainerReferences (node, chain);
}

juce::var PropertyResolver::replaceContainerReferences (const juce::var& value, const ContainerChain& chain)
{
    if (auto* object = value.getDynamicObject())
    {
        // Fills a new object instead of editing in place, because the source node's object may be
        // shared by other vars.
        auto copy = std::make_unique<juce::DynamicObject>();

        for (const auto& property : object->getProperties())
        {
            const auto& v = property.value;

            // Child nodes need a chain that starts one container further in, so their texts wait
            // for their own call; replaced here, they would read from the wrong container.
            // Properties that are replaced end up as text, even where the container holds a
            // number.
            if (property.name.toString() == "components")
                copy->setProperty (property.name, v);
            else if (v.isString() && v.toString().startsWith ("$container."))
                copy->setProperty (property.name, lookupContainerReference (v.toString().substring (1), chain, 0));
            else if (v.isObject() || v.isArray())
                copy->setProperty (property.name, replaceContainerReferences (v, chain));
            else
                copy->setProperty (property.name, v);
        }

        // The returned var takes over the object through its reference count, so the unique_ptr
        // has to let go.
        return copy.release();
    }

    if (auto* list = value.getArray())
    {
        juce::Array<juce::var> copy;
        for (const auto& element : *list)
            copy.add (replaceContainerReferences (element, chain));
        return copy;
    }

    return value;
}

juce::String PropertyResolver::lookupContainerReference (const juce::String& reference,
                                                         const ContainerChain& chain, int depth)
{
    if (depth > maxContainerDepth)
    {
        logError ("Container reference chain exceeded maximum depth of " + juce::String (maxContainerDepth)
                      + ": " + reference,
                  logContext);
        return reference;
    }

    if (chain.empty())
        return reference;

    // Each "container." prefix, 10 characters long, climbs one level: "container.container.width"
    // gives key "width" and levels 2, so index 1, the second nearest container.
    auto key = reference;
    int levels = 0;
    while (key.startsWith ("container."))
    {
        key = key.substring (10);
        ++levels;
    }

    const auto index = levels - 1;
    if (index < 0 || index >= (int) chain.size())
    {
        logError ("Container chain index " + juce::String (index) + " exceeds depth "
                      + juce::String ((int) chain.size()) + " for reference: " + reference,
                  logContext);
        return reference;
    }

    const auto* container = chain[(size_t) index];
    if (container == nullptr)
    {
        logError ("Null pointer in container chain at index " + juce::String (index), logContext);
        return reference;
    }

    // A property the container lacks is not logged, unlike the failures above.
    auto* object = container->getDynamicObject();
    if (object == nullptr || key.isEmpty() || ! object->hasProperty (propertyIdentifier (key)))
        return reference;

    const auto text = object->getProperty (propertyIdentifier (key)).toString();

    // Uses the same chain with the depth raised, so a property that refers to itself stops at the
    // limit.
    if (text.startsWith ("$container."))
        return lookupContainerReference (text.substring (1), chain, depth + 1);

    // Resolved at once, so the node receives the token, semantic or locale value in place of
    // another reference.
    if (text.startsWithChar ('$'))
        return resolve (text);

    return text;
}
