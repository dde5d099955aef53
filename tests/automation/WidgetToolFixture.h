/*
 * Builds the small editor, the processor and the command interface that the widget tool tests run
 * against, and gives them helpers to make widgets, call handlers and read replies. The constructor
 * registers widget types and templates, creates widgets from YAML, puts them into tab sets and
 * then resets the tab selections. Widgets are made with or without the wire registry, which
 * decides whether a lookup can reach them outside the tree. Replies from call go on to error or
 * keys, which turn them into text that a test can compare.
 */
#pragma once

#include "automation/CommandInterface.h"
#include "persistence/PresetBrowserModel.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/resources/TemplateRegistry.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/widgets/TabbedContainerWidget.h"
#include "ui/widgets/WidgetFactory.h"

#include "automation/PipeTestSupport.h"
#include "support/TestSupport.h"
#include "ui/resources/YamlText.h"
#include "ui/widgets/FakeParameterSource.h"
#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace widgettoolfixture
{
inline const char* const templatesYaml = R"(
tab_button:
  template: button
  components:
    default:
      - {template: text, id: label, text: "", x: 0, y: 0, font_size: 12}
)";

/** A widget whose parameter-id list the test sets, empty and repeated ids included. */
class ListedBindingsWidget : public Widget
{
public:
    // The base class gets an empty property object, so the bindings come from the list alone.
    // While the Widget constructor runs, parameterIds does not exist yet and a virtual call would
    // not reach the override below.
    ListedBindingsWidget (PropertyResolver& resolver, const TemplateRegistry& templates, const juce::String& id,
                          juce::StringArray ids)
        : Widget (juce::var (new juce::DynamicObject()), resolver, templates, false, contextFor (id)),
          parameterIds (std::move (ids))
    {
    }

    juce::StringArray getParameterIds() const override { return parameterIds; }

private:
    // Static because it runs inside the base class initializer, before this object has any usable
    // members.
    static WidgetCreationContext contextFor (const juce::String& id)
    {
        WidgetCreationContext context;
        context.ownId = id;
        return context;
    }

    juce::StringArray parameterIds;
};

/** A small editor under a real command interface:
    - a JUCE tab set "main" with tabs Alpha (the wired panel), Beta (a nested JUCE set and a
      toolkit container, both outside the tree while Beta is not shown), a second "Beta" and "BETA";
    - a toolkit container "shown_tabs" (tabs One, Beta, Gamma; a container "deeper_tabs" in
      the tab Beta, which is hidden);
    - an unwired panel "controls" with one widget of each kind;
    - a disabled container "off" with a child. */
class WidgetToolFixture : public ::testing::Test
{
protected:
    WidgetToolFixture()
    {
        // Types and templates must be registered before the first make call, which creates widgets
        // by template name.
        registerBuiltinWidgetTypes();
        testsupport::registerTemplates (templates, templatesYaml);
        editor->setBounds (0, 0, 900, 600);

        // Made with the fixture's registry, so "panel_wire" and "clash" become wire names. The
        // nesting gives panel.inner.deep, and the child order counts: inner is 0 and decoy is 1.
        wiredPanel = make (R"(
template: container
id: panel
wire: panel_wire
components:
  default:
    - {template: container, id: inner, components: {default: [{template: dial, id: deep, param_id: p.hidden}]}}
    - {template: container, id: decoy, wire: clash}
)");
        // Tests address these children by position through control: gain 0, level 1, on 2, go 3,
        // plain_combo 4, labelled_combo 5, shapes 6, sized 7, loose 8. Add new ones at the end, or
        // those indices shift.
        controls = make (R"(
template: container
id: clash
components:
 default:
  - {template: dial, id: gain, param_id: p.gain, min_value: 0, max_value: 10, default_value: 2.5,
     components: {default: [{template: text, id: label, text: Gain}]}}
  - {template: slider, id: level, param_id: p.level, min_value: -1, max_value: 1, default_value: 0.5}
  - {template: toggle, id: on, param_id: p.on}
  - {template: button, id: go, label_text: Go, popup_label: Start}
  - {template: combobox, id: plain_combo, choices: [A, B, C]}
  - {template: combobox, id: labelled_combo, choices: [X]}
  - {template: container, id: shapes, components: {default: [{template: rectangle, id: label}, {template: text, id: caption, text: Hi}]}}
  - {template: container, id: sized, min_width: 20, min_height: 10, prf_height: 50, max_height: 90, aspect_ratio: 1.5, width_group: wg, h_growth: conditional}
  - {template: container, id: loose, wire: unregistered_elsewhere}
)", nullptr);
        off = make ("{template: container, id: off, components: {default: [{template: toggle, id: child}]}}", nullptr);
        // Only the container is disabled; its child keeps its own flag, so a test can tell an
        // inherited state from a direct one.
        off->setEnabled (false);

        hiddenToolkitTabs = make ("{template: tabs, id: hidden_tabs, tabs: [{id: first, content: {template: container}}]}", nullptr);
        shownToolkitTabs = make (R"(
template: tabs
id: shown_tabs
tabs:
  - {id: One, content: {template: container}}
  - {id: Beta, content: {template: tabs, id: deeper_tabs, tabs: [{id: under}]}}
  - {id: Gamma}
)", nullptr);

        mainTabs.setName ("main");
        // The final false leaves ownership with the fixture. With true, the tab set would delete a
        // component that a member also destroys.
        mainTabs.addTab ("Alpha", juce::Colours::black, wiredPanel.get(), false);
        mainTabs.addTab ("Beta", juce::Colours::black, &betaContent, false);
        mainTabs.addTab ("Beta", juce::Colours::black, &secondBeta, false);
        mainTabs.addTab ("BETA", juce::Colours::black, &upperBeta, false);
        // The nested set and the hidden container hang below betaContent, so they join and leave
        // the editor's tree together with the Beta tab.
        betaContent.addAndMakeVisible (nestedTabs);
        betaContent.addAndMakeVisible (*hiddenToolkitTabs);
        nestedTabs.addTab ("Inner", juce::Colours::black, &nestedContent, false);
        nestedTabs.addTab ("Other", juce::Colours::black, &otherNested, false);

        editor->addAndMakeVisible (mainTabs);
        editor->addAndMakeVisible (*controls);
        editor->addAndMakeVisible (*off);
        editor->addAndMakeVisible (*shownToolkitTabs);
        mainTabs.setBounds (0, 0, 400, 300);
        // The x of 400 enters the bounds test, where a child at x 10 must land at 410 from the
        // editor's left edge.
        controls->setBounds (400, 0, 300, 300);
        shownToolkitTabs->setBounds (0, 300, 400, 200);
        // Starts each test on Alpha, with the wired panel in the tree and Beta's content outside
        // it.
        mainTabs.setCurrentTabIndex (0);

        // The toolkit remembers selections per id across the tests of the process.
        for (auto* tabs : { shownToolkitTabs.get(), hiddenToolkitTabs.get() })
            dynamic_cast<TabbedContainerWidget&> (*tabs).setCurrentTab (0);
        // Tab 1 is Beta, whose content is itself a container with a remembered selection. The
        // reference casts throw std::bad_cast if the YAML above stops putting a tab container
        // there.
        dynamic_cast<TabbedContainerWidget&> (*dynamic_cast<TabbedContainerWidget&> (*shownToolkitTabs).getTabContent (1)).setCurrentTab (0);
    }

    // An explicit registry wins; otherwise useRegistry chooses between the fixture's registry and
    // none. A null pointer variable passed as wires still selects the fixture's registry; only the
    // literal nullptr picks the overload below.
    std::unique_ptr<Widget> make (const char* yaml, WidgetWireRegistry* wires = nullptr, bool useRegistry = true)
    {
        WidgetCreationContext context;
        context.wireRegistry = wires != nullptr ? wires : (useRegistry ? &registry : nullptr);
        context.parameterSource = &parameters;
        return WidgetFactory::create (testsupport::yamlTree (yaml), *resolver, templates, context);
    }

    // A literal nullptr matches std::nullptr_t exactly, so overload resolution prefers this
    // version and the widget is made unwired.
    std::unique_ptr<Widget> make (const char* yaml, std::nullptr_t) { return make (yaml, nullptr, false); }

    /** Calls the handler on this thread and returns its one reply. */
    template <typename Handler>
    juce::var call (Handler handler, const juce::String& requestJson)
    {
        const auto request = juce::JSON::parse (requestJson);
        juce::var result;
        int replies = 0;
        // The callback writes to locals by reference, so the handler has to reply before it
        // returns. Without a reply, result stays void and the count check fails.
        handler (*commands, request, [&] (const juce::var& value) { result = value; ++replies; });
        EXPECT_EQ (replies, 1) << requestJson;
        return result;
    }

    static juce::String error (const juce::var& reply)
    {
        // A reply without "success" reads as false too, so callers also compare the returned text.
        EXPECT_FALSE ((bool) reply["success"]);
        return reply["error"].toString();
    }

    // JUCE keeps properties in the order they were set, so comparing this string checks the order
    // of the keys as well as their presence. A reply that is not an object gives an empty string.
    static juce::String keys (const juce::var& reply)
    {
        juce::StringArray names;
        if (auto* object = reply.getDynamicObject())
            for (const auto& property : object->getProperties())
                names.add (property.name.toString());
        return names.joinIntoString (",");
    }

    // Counts direct children of the unwired panel in YAML order, and does not check the index.
    Widget& control (int index) { return *controls->getChildWidgets()[(size_t) index]; }

    // Members are built from here downwards and destroyed in reverse. The registry, parameter
    // source, resolver and templates therefore exist before the widgets made from them and outlive
    // them.
    testsupport::ScopedUserDataFolder userData;
    pipetestsupport::ScopedSocketFolder sockets;
    CorvaneAudioProcessor processor;
    WidgetWireRegistry registry;
    testsupport::FakeParameterSource parameters;
    std::unique_ptr<PropertyResolver> resolver = testsupport::makeWidgetResolver();
    TemplateRegistry templates;
    std::unique_ptr<juce::Component> editor = std::make_unique<juce::Component>();
    juce::Component betaContent, secondBeta, upperBeta, nestedContent, otherNested;
    juce::TabbedComponent mainTabs { juce::TabbedButtonBar::TabsAtTop };
    juce::TabbedComponent nestedTabs { juce::TabbedButtonBar::TabsAtTop };
    std::unique_ptr<Widget> wiredPanel, controls, off, hiddenToolkitTabs, shownToolkitTabs;
    PresetBrowserModel model;
    std::string dataFolder;
    // Comes last because it is given the editor, processor, model, folder and registry, which must
    // all be constructed before it and destroyed after it.
    std::unique_ptr<CommandInterface> commands =
        std::make_unique<CommandInterface> (*editor, processor, model, dataFolder, registry);
};
} // namespace widgettoolfixture
