#include "automation/SurroundTools.h"

#include "automation/LayerTools.h"
#include "automation/RequestValues.h"
#include "params/ParameterIds.h"
#include "ui/surround/SharedSurroundTabComponent.h"
#include "ui/surround/SurroundUIController.h"

namespace surroundtools
{
namespace
{
    constexpr uint8_t layerDotKind = 1;
    constexpr uint8_t delayDotKind = 2;
    constexpr int numDelays = 4;

    SharedSurroundTabComponent* findSharedSurroundTab (juce::Component& component)
    {
        if (auto* tab = dynamic_cast<SharedSurroundTabComponent*> (&component))
            return tab;
        for (auto* child : component.getChildren())
            if (auto* tab = findSharedSurroundTab (*child))
                return tab;
        return nullptr;
    }

    /** The tab's main controller, or null after answering why there is none. */
    SurroundUIController* takeMainController (CommandInterface& ci, const ReplyCallback& reply)
    {
        auto* tab = getSharedSurroundTab (ci);
        if (tab == nullptr)
        {
            reply (CommandInterface::makeResponse (false, "Shared surround tab not available"));
            return nullptr;
        }
        auto* controller = tab->getMainController();
        if (controller == nullptr)
            reply (CommandInterface::makeResponse (false, "Shared surround controller not available"));
        return controller;
    }
}

SharedSurroundTabComponent* getSharedSurroundTab (CommandInterface& ci)
{
    return findSharedSurroundTab (ci.editor);
}

void handleSelectSharedSurroundTarget (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    auto* controller = takeMainController (ci, reply);
    if (controller == nullptr)
        return;

    controller->refreshPanners();

    const auto kind = requestvalues::readText (request, "kind").trim().toLowerCase();
    const int index = requestvalues::readInt (request, "index");

    uint8_t dotKind = 0;
    if (kind == "layer")
    {
        if (index < 1 || index > parameterids::numLayers)
        {
            reply (CommandInterface::makeResponse (false, invalidLayerMessage()));
            return;
        }
        dotKind = layerDotKind;
    }
    else if (kind == "delay")
    {
        if (index < 1 || index > numDelays)
        {
            reply (CommandInterface::makeResponse (false, "Invalid delay (must be 1-4)"));
            return;
        }
        dotKind = delayDotKind;
    }
    else
    {
        reply (CommandInterface::makeResponse (false, "Invalid kind (must be 'layer' or 'delay')"));
        return;
    }

    const auto& dots = controller->getRowState (0).dots;
    const SurroundSourceId wanted { dotKind, index - 1 };
    int position = -1;
    for (size_t i = 0; i < dots.size() && position < 0; ++i)
        if (dots[i].source == wanted)
            position = (int) i;

    if (position < 0)
    {
        reply (CommandInterface::makeResponse (false, "Target dot not found in shared surround view"));
        return;
    }

    controller->selectDot (0, position);

    auto* object = new juce::DynamicObject();
    object->setProperty ("success", true);
    object->setProperty ("kind", kind);
    object->setProperty ("index", index);
    object->setProperty ("dot_index", position);
    reply (juce::var (object));
}

void handleGetSharedSurroundSelection (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    auto* controller = takeMainController (ci, reply);
    if (controller == nullptr)
        return;

    controller->refreshPanners();
    const auto& row = controller->getRowState (0);
    const int selected = row.selectedDot;

    auto* object = new juce::DynamicObject();
    object->setProperty ("success", true);
    object->setProperty ("selected_dot_index", selected);
    if (selected >= 0 && selected < (int) row.dots.size())
    {
        const auto& source = row.dots[(size_t) selected].source;
        if (source.kind == layerDotKind)
            object->setProperty ("selected_layer", source.key + 1);
        else if (source.kind == delayDotKind)
            object->setProperty ("selected_delay", source.key + 1);
    }
    reply (juce::var (object));
}
}
