/*
 * Rewrites a components table in four passes, so that each template is read before anything is
 * changed or removed. The first pass records which components declare parameters, the second
 * builds a substituted copy for each usable instantiation, the third writes the copies back and
 * the fourth removes the abstract templates. The copies wait in a local list between the passes,
 * and problems go into the warning list, which is reset at the start of each run.
 */
#include "ui/resources/TemplateExpander.h"

#include "ui/resources/VarTrees.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace
{
    const juce::Identifier paramsKey ("params");
    const juce::Identifier withKey ("with");
    const juce::Identifier templateReferenceKey ("template");

    const juce::String prefix ("TemplateExpander: ");

    juce::String quoted (const juce::String& s) { return "'" + s + "'"; }
} // namespace

void TemplateExpander::expand (juce::var& components)
{
    warnings.clear();

    auto* table = components.getDynamicObject();
    if (table == nullptr)
        return;

    // Pass 1: the abstract templates and their declared parameters.
    std::map<juce::String, juce::StringArray> declared;
    for (const auto& component : table->getProperties())
    {
        auto* node = component.value.getDynamicObject();
        if (node == nullptr || ! node->hasProperty (paramsKey))
            continue;

        // A "params" value that is not a list leaves this empty. The component still counts as
        // abstract, so it is removed at the end, and each parameter given to it is reported as
        // extra.
        juce::StringArray names;
        if (auto* list = node->getProperty (paramsKey).getArray())
            for (const auto& name : *list)
                names.add (name.toString());
        declared[component.name.toString()] = names;
    }

    // Pass 2: expand every instantiation from the templates as they stand now.
    std::set<juce::String> instantiated;
    // Held back until the loop ends, because setting a property on the table here would change the
    // very set being iterated.
    std::vector<std::pair<juce::Identifier, juce::var>> expansions;

    for (const auto& component : table->getProperties())
    {
        auto* node = component.value.getDynamicObject();
        if (node == nullptr || ! node->hasProperty (withKey))
            continue;

        const auto name = component.name.toString();

        if (! node->hasProperty (templateReferenceKey))
        {
            warnings.add (prefix + quoted (name) + " has 'with' but no 'template' property");
            continue;
        }

        const auto target = node->getProperty (templateReferenceKey).toString();
        // The existence check below tests for empty text before it looks this identifier up, so an
        // empty reference is reported as a missing template.
        const auto targetId = propertyIdentifier (target);

        if (target.isEmpty() || ! table->hasProperty (targetId))
        {
            warnings.add (prefix + quoted (name) + " references template " + quoted (target) + " which does not exist");
            continue;
        }

        const auto declaration = declared.find (target);
        if (declaration == declared.end())
        {
            warnings.add (prefix + quoted (name) + " targets " + quoted (target) + " which does not declare 'params'");
            continue;
        }

        // Recorded before the chaining check, so that a template whose instantiation is refused
        // there is not also reported as never instantiated.
        instantiated.insert (target);

        const auto targetNode = table->getProperty (targetId);
        if (auto* targetObject = targetNode.getDynamicObject())
        {
            // Only an abstract base is refused. A reference to any other name passes and stays in
            // the copy: a target with "template" set to "box" expands to a component that still
            // refers to "box".
            if (targetObject->hasProperty (templateReferenceKey))
            {
                const auto base = targetObject->getProperty (templateReferenceKey).toString();
                if (declared.count (base) != 0)
                {
                    warnings.add (prefix + "abstract template " + quoted (target)
                                  + " inherits from another abstract template " + quoted (base) + " "
                                  + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94"))
                                  + " chained parameterisation is not supported");
                    continue;
                }
            }
        }

        const auto& declaredNames = declaration->second;
        // The false makes keys case-sensitive, which is not the class's default; "Size" and "size"
        // would otherwise overwrite each other.
        juce::StringPairArray parameters (false);

        // A "with" that is not a mapping supplies nothing, so every declared parameter is then
        // reported as missing.
        if (auto* with = node->getProperty (withKey).getDynamicObject())
        {
            for (const auto& given : with->getProperties())
            {
                const auto param = given.name.toString();
                if (declaredNames.contains (param, false))
                    parameters.set (param, given.value.toString());
                else
                    warnings.add (prefix + quoted (name) + " provides extra param " + quoted (param)
                                  + " not declared in " + quoted (target));
            }
        }

        // A missing parameter only warns. The expansion goes ahead and its "${name}" placeholder
        // stays in the text as written.
        for (const auto& param : declaredNames)
            if (! parameters.getAllKeys().contains (param, false))
                warnings.add (prefix + quoted (name) + " is missing param " + quoted (param)
                              + " declared in " + quoted (target));

        // The substitution edits in place, so it needs a copy of its own; otherwise the first
        // instantiation would use up the placeholders for the next one.
        auto expansion = deepCopyVar (targetNode);
        substituteParameters (expansion, parameters);
        if (auto* object = expansion.getDynamicObject())
            object->removeProperty (paramsKey);

        // Keyed by the instantiation's own name. The copy holds only what the template had, so
        // other properties of the instantiating node are not carried over.
        expansions.emplace_back (component.name, std::move (expansion));
    }

    // Pass 3: each instantiation is replaced whole, in its place.
    for (auto& [name, expansion] : expansions)
        table->setProperty (name, std::move (expansion));

    // Pass 4: abstract templates go, used or not.
    for (const auto& [name, names] : declared)
    {
        if (instantiated.count (name) == 0)
            warnings.add (prefix + "abstract template " + quoted (name) + " is never instantiated");

        // Works from the names recorded in the first pass, since the expansions no longer carry
        // "params".
        table->removeProperty (propertyIdentifier (name));
    }
}

// Walks the tree recursively and edits the texts where they are, so everything that shares these
// objects or lists sees the change.
void TemplateExpander::substituteParameters (juce::var& value, const juce::StringPairArray& parameters)
{
    if (value.isString())
    {
        auto text = value.toString();
        bool replaced = false;

        const auto& names = parameters.getAllKeys();
        const auto& texts = parameters.getAllValues();
        // Each replacement works on the result of the one before, so order matters. With a =
        // "${b}" followed by b = "x", the text "${a}" becomes "${b}" and then "x"; with b first it
        // would end as "${b}".
        for (int i = 0; i < names.size(); ++i)
        {
            const auto placeholder = "${" + names[i] + "}";
            if (text.contains (placeholder))
            {
                text = text.replace (placeholder, texts[i]);
                replaced = true;
            }
        }

        // The result is always a text: "${w}" with 12 given for w becomes the string "12", not a
        // number.
        if (replaced)
            value = text;
        return;
    }

    if (auto* object = value.getDynamicObject())
    {
        auto& properties = object->getProperties();
        // Goes by index because the recursion needs a pointer to the stored value, not a copy of
        // it.
        for (int i = 0; i < properties.size(); ++i)
            substituteParameters (*properties.getVarPointerAt (i), parameters);
        return;
    }

    if (auto* list = value.getArray())
        for (auto& element : *list)
            substituteParameters (element, parameters);
}
