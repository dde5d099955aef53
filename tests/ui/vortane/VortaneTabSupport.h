/*
 * Gives the tab tests one rig that owns the processor and the tab, and counts reported edits and
 * routing rebuilds. Call make first: panel and wired go through the tab, while unit reads the
 * processor.
 */
#pragma once

#include "../editor/EditorTestSupport.h"

#include "ui/vortane/VortaneEditorPanel.h"
#include "ui/vortane/VortaneTabComponent.h"
#include "ui/vortane/VortaneWidget.h"
#include "ui/widgets/ComboBoxWidget.h"
#include "ui/widgets/DialWidget.h"
#include "ui/widgets/SliderWidget.h"
#include "ui/widgets/TextEditWidget.h"
#include "ui/widgets/ToggleWidget.h"
#include "processor/ModulationHub.h"

#include <gtest/gtest.h>

#include <memory>

namespace vortanetabtest
{
using Panel = VortaneTabComponent::VortaneEditorPanel;

/** A Modulators tab on a fresh processor with the shipped resources, counting the edits it
    reports and the routings the processor builds. */
struct TabRig
{
    TabRig()
    {
        processor.prepareToPlay (48000.0, 256);
        routingListener = processor.addRoutingChangedListener ([this] { ++routings; });
    }

    ~TabRig()
    {
        // The tab was built on the processor, so it goes first; the listener is removed before its
        // counter dies.
        tab.reset();
        processor.removeRoutingChangedListener (routingListener);
    }

    VortaneTabComponent& make()
    {
        // Zeroed before the build, so that routings caused by building are counted. Edits are
        // counted only once onUnitEdited is set, from setBounds on.
        routings = edits = 0;
        tab = std::make_unique<VortaneTabComponent> (processor);
        tab->onUnitEdited = [this] { ++edits; };
        tab->setBounds (0, 0, 1130, 611);
        return *tab;
    }

    Panel& panel (int unit) { return *tab->getPanel (unit); }

    template <typename W>
    W* wired (int unit, const char* name) { return findWired<W> (&panel (unit).getWires(), name); }

    VortaneData& unit (int u) { return processor.getModulationHub().getVortaneDefinitions()[u]; }

    editortest::ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
    std::unique_ptr<VortaneTabComponent> tab;
    int routingListener = 0;
    int routings = 0, edits = 0;
};
} // namespace vortanetabtest
