/*
 * Answers two commands on the message thread: a wait that replies once the messages queued before
 * it have run, and a listing of which widgets bind which parameters. The listing walks the
 * component tree from the editor down, gathers qualified widget ids per parameter in a map, orders
 * each list and builds the reply from it. Nothing is cached, so a request sees the tree as it is
 * at that moment.
 */
#include "automation/BindingTools.h"

#include "automation/CommandInterface.h"
#include "automation/RequestValues.h"
#include "ui/widgets/Widget.h"

#include <algorithm>

namespace bindingtools
{
namespace
{
    // Depth first, parent before children. A component that is no Widget adds nothing itself, but
    // its children are still searched, so widgets inside plain containers are found.
    void collectBindingsBelow (const juce::Component& component, std::map<juce::String, juce::StringArray>& bindings)
    {
        if (auto* widget = dynamic_cast<const Widget*> (&component))
            for (const auto& parameterId : widget->getParameterIds())
                if (parameterId.isNotEmpty())
                    bindings[parameterId].add (widget->getQualifiedId());

        for (auto* child : component.getChildren())
            collectBindingsBelow (*child, bindings);
    }

    juce::var toVarArray (const juce::StringArray& texts)
    {
        juce::Array<juce::var> array;
        for (const auto& text : texts)
            array.add (text);
        return array;
    }
}

void handleWaitForIdle (CommandInterface& commands, const juce::var&, ReplyCallback reply)
{
    // The posted lambda holds this pointer and not the interface, as the editor may be deleted
    // before the call runs.
    juce::Component::SafePointer<juce::Component> editor (&commands.editor);
    juce::MessageManager::callAsync ([editor, reply = std::move (reply)]
    {
        if (editor != nullptr)
            reply (CommandInterface::makeResponse (true, "idle"));
    });
}

void handleGetParamBindings (CommandInterface& commands, const juce::var& request, ReplyCallback reply)
{
    const auto parameterId = requestvalues::readText (request, "param_id");
    auto bindings = collectParamBindings (commands.editor);

    auto* result = new juce::DynamicObject();
    result->setProperty ("success", true);

    if (parameterId.isNotEmpty())
    {
        juce::StringArray ids;
        // Uses find and not operator[], so an unknown parameter adds no entry. Its reply is still
        // a success, with an empty list and a void primary.
        if (const auto found = bindings.find (parameterId); found != bindings.end())
            ids = found->second;
        orderBindingIds (ids);

        result->setProperty ("param_id", parameterId);
        result->setProperty ("bindings", toVarArray (ids));
        result->setProperty ("primary", ids.isEmpty() ? juce::var() : juce::var (ids[0]));
    }
    else
    {
        auto* all = new juce::DynamicObject();
        for (auto& [id, widgetIds] : bindings)
        {
            orderBindingIds (widgetIds);
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("widgets", toVarArray (widgetIds));
            // Index 0 exists here: an entry enters the map together with its first id.
            entry->setProperty ("primary", widgetIds[0]);
            all->setProperty (id, juce::var (entry));
        }
        result->setProperty ("bindings", juce::var (all));
    }

    reply (juce::var (result));
}

std::map<juce::String, juce::StringArray> collectParamBindings (const juce::Component& root)
{
    std::map<juce::String, juce::StringArray> bindings;
    collectBindingsBelow (root, bindings);
    return bindings;
}

void orderBindingIds (juce::StringArray& ids)
{
    const auto depthOf = [] (const juce::String& id)
    {
        int dots = 0;
        for (auto c : id)
            dots += c == '.' ? 1 : 0;
        return dots;
    };

    // Example: "tab.osc.knob", "level" and "tab.knob" have 2, 0 and 1 dots, so the order becomes
    // level, tab.knob, tab.osc.knob. The text compare settles equal depths, so the order in which
    // the tree was walked does not show in the result.
    std::stable_sort (ids.begin(), ids.end(), [&] (const juce::String& a, const juce::String& b)
    {
        const auto da = depthOf (a), db = depthOf (b);
        return da != db ? da < db : a.compare (b) < 0;
    });
}
}
