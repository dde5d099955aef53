/*
 * Answers pipe requests about the numbered units C1 to C9: it reads and replaces their paths and
 * settings, reports the voice state and drives the editor's widgets. Requests count units from 1,
 * while definitions, voice records and widgets are indexed from 0, hence the number - 1
 * throughout. A change to the definitions is followed by a rebuild of the modulation routing and
 * then by a refresh of the editor tab if one is found. Voice state belongs to the audio thread, so
 * it is read as a copy and changed through a posted request. The helpers that can fail send the
 * error themselves, and their caller just returns.
 */
#include "automation/VortaneTools.h"

#include "automation/CommandInterface.h"
#include "automation/RequestValues.h"
#include "persistence/XmlText.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/vortane/VortaneTabComponent.h"
#include "ui/vortane/VortaneWidget.h"
#include "processor/ModulationHub.h"

#include <cmath>

namespace vortanetools
{
namespace
{
    // The limit comes from the definitions, but the index error below and the clear-all message
    // spell out nine by hand, so they have to change along with it.
    constexpr int numUnits = VortaneDefinitions::numUnits;
    const char* const invalidIndexError = "Invalid index (must be 1-9 for C1-C9)";
    const char* const invalidPathTypeError = "Invalid path_type (must be 'attack' or 'release')";
    const char* const missingEnabledError = "Missing 'enabled' parameter (must be true or false)";

    juce::String unitName (int number) { return "C" + juce::String (number); }

    /** The 1-based unit number, or 0 after answering the range error. */
    int readUnitNumber (const juce::var& request, const ReplyCallback& reply)
    {
        // Valid numbers start at 1, which leaves 0 free to mean that the error has been sent.
        // Callers must test for it before computing number - 1, or they would index with -1.
        const int number = requestvalues::readInt (request, "index");
        if (number < 1 || number > numUnits)
        {
            reply (CommandInterface::makeResponse (false, invalidIndexError));
            return 0;
        }
        return number;
    }

    // The object comes back as a raw pointer that nobody owns yet. The caller has to wrap it in a
    // juce::var, as the handlers do when they reply, and an early return before that would leak
    // it.
    juce::DynamicObject* beginReply (int number)
    {
        auto* result = new juce::DynamicObject();
        result->setProperty ("success", true);
        result->setProperty ("vortane", unitName (number));
        return result;
    }

    // Gives the size and closure of a path but not its points, which keeps the state reply small;
    // the points have a request of their own.
    juce::var pathSummary (const VortanePath& path)
    {
        auto* summary = new juce::DynamicObject();
        summary->setProperty ("num_points", path.getPointCount());
        summary->setProperty ("is_closed", path.isClosed());
        summary->setProperty ("closure_index", (int) path.getClosureIndex());
        return juce::var (summary);
    }

    juce::var voiceStateObject (bool present, const VortaneVoiceRecord& record)
    {
        auto* state = new juce::DynamicObject();
        state->setProperty ("is_present", present);
        // Without a voice the record holds nothing worth reporting, so the object ends after
        // "is_present" and clients must test that key before reading the others.
        if (! present)
            return juce::var (state);

        const auto phaseName = [] (int phase) -> juce::String
        {
            switch (phase)
            {
                case VortaneVoiceState::attackPhase: return "attack";
                case VortaneVoiceState::releasePhase: return "release";
                case VortaneVoiceState::completePhase: return "complete";
                // A phase outside the three known ones becomes an empty string, so the key is
                // present whenever a voice is.
                default: return {};
            }
        };

        state->setProperty ("rotation_angle", (double) record.rotationAngle);
        state->setProperty ("is_rotation_active", record.isRotationActive);
        state->setProperty ("cumulative_rotation", (double) record.cumulativeRotation);
        state->setProperty ("current_turn", (int) record.currentTurn);
        state->setProperty ("is_spiral_complete", record.isSpiralComplete);
        state->setProperty ("phase", phaseName (record.phase));
        // Derived from the phase, while "is_spiral_complete" is a flag of its own in the record,
        // so the two can differ.
        state->setProperty ("is_complete", record.phase == VortaneVoiceState::completePhase);
        // A negative radius marks that no adjustment was made, and 0 counts as one. The raw radius
        // is sent as well, so a client should look at this flag before using it.
        state->setProperty ("has_release_first_point_adjustment", record.releaseStartRadius >= 0.0f);
        state->setProperty ("release_first_point_radius", (double) record.releaseStartRadius);
        state->setProperty ("release_path_offset", (double) record.releasePathOffset);
        return juce::var (state);
    }

    juce::var editorStateObject (const VortaneWidget& widget)
    {
        auto* state = new juce::DynamicObject();
        state->setProperty ("interaction_mode", widget.getInteractionModeName());
        state->setProperty ("is_read_only", widget.isThumbnail());
        state->setProperty ("is_animating", widget.isAnimating());
        state->setProperty ("grid_enabled", widget.isGridEnabled());
        state->setProperty ("grid_visible", widget.isGridVisible());
        state->setProperty ("static_mode", widget.isStaticMode());
        return juce::var (state);
    }

    bool isTransformLocked (const VortaneData& unit)
    {
        // Neutral is scale 1 and bias 0, with a tolerance for float rounding: a scale of 1.00005
        // still counts as neutral, while 1.001 or a bias of -0.01 locks the unit.
        return std::abs (unit.scale - 1.0f) > 0.0001f || std::abs (unit.bias) > 0.0001f;
    }

    /** Steps shared by the two widget setters: the unit, "enabled", the tab and its widget.
        Null after answering the error. */
    VortaneWidget* findUnitWidget (CommandInterface& ci, const juce::var& request, const ReplyCallback& reply,
                                   int& number, bool& enabled)
    {
        // Written through the reference because the setters need the number again for their reply.
        // It is 0 when the range error was sent.
        number = readUnitNumber (request, reply);
        if (number == 0)
            return nullptr;

        // JSON null parses to void: it counts as missing like an absent key.
        const auto value = request.getProperty ("enabled", {});
        if (value.isVoid() || value.isUndefined())
        {
            reply (CommandInterface::makeResponse (false, missingEnabledError));
            return nullptr;
        }
        // Read only after the presence test, because a plain bool could not tell a missing key
        // from false.
        enabled = requestvalues::readFlag (request, "enabled");

        // These setters act on the widget itself, so without the tab in the editor they fail,
        // whereas the state query just leaves its editor part out.
        auto* tab = getVortaneTab (ci.editor);
        if (tab == nullptr)
        {
            reply (CommandInterface::makeResponse (false, "VortaneTabComponent not found"));
            return nullptr;
        }

        auto* widget = tab->getWidget (number - 1);
        // The null is answered here and then returned below, so the caller sees one kind of
        // failure and sends nothing more.
        if (widget == nullptr)
            reply (CommandInterface::makeResponse (false, "Editor component not found for " + unitName (number)));
        return widget;
    }

    // Looks at the component and its direct children, no deeper. A tab content wrapped in two or
    // more layers would not be found.
    VortaneTabComponent* findVortaneTabIn (juce::Component& component)
    {
        if (auto* tab = dynamic_cast<VortaneTabComponent*> (&component))
            return tab;

        for (auto* child : component.getChildren())
            if (auto* tab = dynamic_cast<VortaneTabComponent*> (child))
                return tab;

        return nullptr;
    }
}

// Finds the tab set first and then searches its pages. Returns null when the editor holds no tab
// set within two levels or no page contains the tab, so each caller has to test the result.
VortaneTabComponent* getVortaneTab (juce::Component& editor)
{
    juce::TabbedComponent* tabSet = nullptr;

    for (auto* child : editor.getChildren())
    {
        // The cast assigns tabSet on every try, so a miss sets it back to null and the tests
        // further down see the latest result only.
        if ((tabSet = dynamic_cast<juce::TabbedComponent*> (child)) != nullptr)
            break;

        // The break leaves just this inner loop; the test after it ends the outer one. Without
        // that test the next child's cast would overwrite the tab set found here.
        for (auto* grandChild : child->getChildren())
            if ((tabSet = dynamic_cast<juce::TabbedComponent*> (grandChild)) != nullptr)
                break;

        if (tabSet != nullptr)
            break;
    }

    if (tabSet == nullptr)
        return nullptr;

    // Contents, not children: only the current tab's content hangs in the tree.
    for (int i = 0; i < tabSet->getNumTabs(); ++i)
        if (auto* content = tabSet->getTabContentComponent (i))
            if (auto* tab = findVortaneTabIn (*content))
                return tab;

    return nullptr;
}

// Combines three sources: the definitions, the last voice copy and, if there is one, the widget.
// Only a bad index makes it fail, so it also works with no editor tab.
void handleGetVortaneState (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const int number = readUnitNumber (request, reply);
    if (number == 0)
        return;

    const auto& unit = ci.processor.getModulationHub().getVortaneDefinitions()[number - 1];
    auto* result = beginReply (number);
    result->setProperty ("attack_path", pathSummary (unit.attackPath));
    result->setProperty ("release_path", pathSummary (unit.releasePath));
    result->setProperty ("beats", (double) unit.beats);
    // Scope 1 is the global one, and any other value is reported as voice.
    result->setProperty ("scope", unit.scope == 1 ? "global" : "voice");
    result->setProperty ("trigger_mode", unit.triggerMode);
    result->setProperty ("num_taps", unit.getNumTaps());

    // A copy the audio thread took at a block boundary; global units have none.
    VortaneVoiceRecord record;
    const bool present = ci.processor.getLastVoiceVortaneState (number - 1, record);
    result->setProperty ("voice_state", voiceStateObject (present, record));

    const bool transformLocked = isTransformLocked (unit);
    // A running rotation blocks editing only in voice scope, and the record's flag is read only
    // when a record is present.
    const bool voiceBlock = unit.scope != 1 && present && record.isRotationActive;
    result->setProperty ("path_editing_blocked", transformLocked || voiceBlock);
    result->setProperty ("transform_locked", transformLocked);
    result->setProperty ("scale", (double) unit.scale);
    result->setProperty ("bias", (double) unit.bias);

    // The transform is named first when both reasons hold: with scale 0.5 and a rotating voice the
    // client is told to rescale, and meets the voice reason once the scale is neutral. Unblocked
    // units get no "blocking_reason" key.
    if (transformLocked)
        result->setProperty ("blocking_reason", "Transform is non-default; press RESCALE to unlock path editing");
    else if (voiceBlock)
        result->setProperty ("blocking_reason", "Voice rotation is active in Voice scope (isRotationActive=true)");

    // "editor_state" is left out when the tab or the widget is not there, so its absence is no
    // error.
    if (auto* tab = getVortaneTab (ci.editor))
        if (auto* widget = tab->getWidget (number - 1))
            result->setProperty ("editor_state", editorStateObject (*widget));

    reply (juce::var (result));
}

// The whole unit is written as XML from its value tree, the form handleSetVortane reads when no
// "path_type" is given.
void handleGetVortane (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const int number = readUnitNumber (request, reply);
    if (number == 0)
        return;

    auto* result = beginReply (number);
    result->setProperty ("xml", ci.processor.getModulationHub().getVortaneDefinitions()[number - 1].toValueTree().toXmlString());
    reply (juce::var (result));
}

void handleSetVortane (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const int number = readUnitNumber (request, reply);
    if (number == 0)
        return;

    const auto xml = requestvalues::readText (request, "xml");
    if (xml.isEmpty())
        return reply (CommandInterface::makeResponse (false, "Missing 'xml' parameter"));

    // This key chooses between two kinds of write: "attack" or "release" replaces one path, and an
    // empty or absent one replaces the whole unit. The required XML root depends on it.
    const auto pathType = requestvalues::readText (request, "path_type");
    if (pathType.isNotEmpty() && pathType != "attack" && pathType != "release")
        return reply (CommandInterface::makeResponse (false, invalidPathTypeError));

    // Text only: a DOCTYPE or entity declaration is refused like malformed XML.
    const auto element = xmltext::parse (xml);
    if (element == nullptr)
        return reply (CommandInterface::makeResponse (false, "Failed to parse XML"));

    // The tree is built and its root checked before the unit is written to, so each refused
    // request leaves the definitions and the routing as they were.
    const auto tree = juce::ValueTree::fromXml (*element);
    if (! tree.isValid())
        return reply (CommandInterface::makeResponse (false, "Failed to build ValueTree from XML"));

    auto& unit = ci.processor.getModulationHub().getVortaneDefinitions()[number - 1];

    if (pathType.isNotEmpty())
    {
        if (! tree.hasType ("VortanePath"))
            return reply (CommandInterface::makeResponse (false, "XML root must be a VortanePath element when path_type is specified"));

        const auto path = VortanePath::fromValueTree (tree);
        // Only the named path is replaced; the other path and settings such as beats and scope are
        // not part of this request.
        if (pathType == "attack")
            unit.setAttackPath (path);
        else
            unit.setReleasePath (path);
    }
    else
    {
        if (! tree.hasType ("VortaneData"))
            return reply (CommandInterface::makeResponse (false, "XML root must be a VortaneData element (use get_vortane to obtain valid XML)"));

        // Assigns over the complete unit, so its settings and both paths come from the XML.
        unit = VortaneData::fromValueTree (tree);
    }

    // Comes after either kind of write and before the editor refresh, so the tab is refreshed once
    // the new definition is in place.
    ci.processor.getModulationHub().rebuildModulationRouting();

    // The editor's per-path indices pointed into the replaced points.
    if (auto* tab = getVortaneTab (ci.editor))
        tab->refreshUnit (number - 1);

    auto* result = beginReply (number);
    if (pathType.isNotEmpty())
        result->setProperty ("path_type", pathType);
    reply (juce::var (result));
}

void handleClearVortaneVoiceState (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const int number = readUnitNumber (request, reply);
    if (number == 0)
        return;

    VortaneVoiceRecord record;
    // Having nothing to clear is answered as success with a message, so a client can repeat the
    // request without handling an error.
    if (! ci.processor.getLastVoiceVortaneState (number - 1, record))
        return reply (CommandInterface::makeResponse (true, "No voice state to clear for " + unitName (number)));

    // The audio thread owns the voice: it applies this at the start of its next block.
    ci.processor.getModulationHub().getVortaneVoiceExchange().request (number - 1, VortaneVoiceExchange::markComplete);

    // Sent when the request is posted, not when it is applied. A state query right after it can
    // still show the voice rotating until the audio thread has taken its next block.
    auto* result = beginReply (number);
    result->setProperty ("message", "Voice state rotation stopped and marked complete");
    reply (juce::var (result));
}

void handleClearAllVortanes (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    // Comes before the loop, so the stop is asked for while the paths still hold their points.
    ci.processor.stopAllNotes();

    auto& definitions = ci.processor.getModulationHub().getVortaneDefinitions();
    for (int u = 0; u < numUnits; ++u)
    {
        // Works on the definitions in place, unit by unit. Scope 0 is what the state query reports
        // as "voice".
        auto& unit = definitions[u];
        unit.attackPath.clear();
        unit.releasePath.clear();
        unit.clearTaps();
        unit.setBeats (16.0f);
        unit.scope = 0;
        unit.triggerMode = false;
    }

    // Once after the loop is enough, as the routing is rebuilt from all units together.
    ci.processor.getModulationHub().rebuildModulationRouting();

    // No editor may keep indices into the emptied paths or show the old controls.
    if (auto* tab = getVortaneTab (ci.editor))
        for (int u = 0; u < numUnits; ++u)
            tab->refreshUnit (u);

    reply (CommandInterface::makeResponse (true, "Cleared all 9 Vortanes and stopped all notes"));
}

void handleSetVortaneGrid (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    int number = 0;
    bool enabled = false;
    // A null means the error has already been sent. Otherwise number and enabled have been filled
    // in, replacing the placeholders above.
    auto* widget = findUnitWidget (ci, request, reply, number, enabled);
    if (widget == nullptr)
        return;

    widget->setGridEnabled (enabled);

    auto* result = beginReply (number);
    // Both values are read back from the widget instead of echoing the request, since enabled and
    // visible are separate states and the second need not follow the first.
    result->setProperty ("grid_enabled", widget->isGridEnabled());
    result->setProperty ("grid_visible", widget->isGridVisible());
    reply (juce::var (result));
}

void handleGetVortanePoints (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const int number = readUnitNumber (request, reply);
    if (number == 0)
        return;

    auto pathType = requestvalues::readText (request, "path_type");
    // An absent "path_type" means the attack path here, unlike in handleSetVortane, where it means
    // the whole unit. The reply names the path used, so the default is visible to the client.
    if (pathType.isEmpty())
        pathType = "attack";
    if (pathType != "attack" && pathType != "release")
        return reply (CommandInterface::makeResponse (false, invalidPathTypeError));

    const auto& unit = ci.processor.getModulationHub().getVortaneDefinitions()[number - 1];
    const auto& path = pathType == "attack" ? unit.attackPath : unit.releasePath;

    juce::Array<juce::var> points;
    // The array keeps the path's own order, so position i in the reply is point i of the path, and
    // "closure_index" below can be read against it. An empty path gives an empty array.
    for (int i = 0; i < path.getPointCount(); ++i)
    {
        const auto point = path.getPoint (i);
        auto* object = new juce::DynamicObject();
        object->setProperty ("x", (double) point.x);
        object->setProperty ("y", (double) point.y);
        // Radius and angle are computed from the same point as x and y, so the reply holds both
        // forms of one position.
        object->setProperty ("radius", (double) VortanePoint::radius (point));
        object->setProperty ("angle", (double) VortanePoint::angle (point));
        points.add (juce::var (object));
    }

    auto* result = beginReply (number);
    result->setProperty ("path_type", pathType);
    result->setProperty ("num_points", path.getPointCount());
    result->setProperty ("is_closed", path.isClosed());
    result->setProperty ("closure_index", (int) path.getClosureIndex());
    result->setProperty ("points", points);
    reply (juce::var (result));
}

void handleSetVortaneStaticMode (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    int number = 0;
    bool enabled = false;
    auto* widget = findUnitWidget (ci, request, reply, number, enabled);
    if (widget == nullptr)
        return;

    // Changes the widget only: no definition is touched, so neither a routing rebuild nor a unit
    // refresh follows.
    widget->setStaticMode (enabled);

    auto* result = beginReply (number);
    result->setProperty ("static_mode", widget->isStaticMode());
    reply (juce::var (result));
}
}
