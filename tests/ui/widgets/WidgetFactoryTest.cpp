/*
 * Exercises the widget factory from node to finished tree: qualified ids, the depth limit, the
 * choice of creator, parameter binding, child contexts and the registries that widgets join. The
 * fixture registers creators that build tagged widgets, so a test can tell from the result which
 * creator ran. Templates refer to one another by name, and the same fixture resolver and template
 * registry serve the builds within a test. Type registrations are made through static calls and
 * can be replaced later, so the order of registering and creating matters.
 */
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/widgets/IParameterSource.h"
#include "ui/widgets/SizeGroupManager.h"
#include "ui/widgets/ValueDisplayWidget.h"
#include "ui/widgets/WidgetFactory.h"
#include "support/TestSupport.h"
#include "FakeParameterSource.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace widgetfactorytest
{
using testsupport::json;
using testsupport::yamlTree;

/** A widget that says which creator built it and which parameter it was asked to bind. */
class TaggedWidget : public Widget
{
public:
    TaggedWidget (const juce::String& tagToUse, const juce::var& node, PropertyResolver& r, const TemplateRegistry& t,
                  const WidgetCreationContext& c, bool container = false)
        : Widget (node, r, t, container, c), tag (tagToUse)
    {
    }
    // Records the id and does nothing else, so an empty boundId shows that the factory made no
    // bind call.
    void bindParameter (const juce::String& id) override { boundId = id; }
    juce::String tag, boundId;
};

// The lambda captures the tag by value because the factory keeps the creator and calls it after
// this function's arguments are gone.
WidgetCreator taggedCreator (const juce::String& tag, bool container = false)
{
    return [tag, container] (const juce::var& n, PropertyResolver& r, const TemplateRegistry& t,
                             const WidgetCreationContext& c) -> std::unique_ptr<Widget>
    { return std::make_unique<TaggedWidget> (tag, n, r, t, c, container); };
}

using FakeSource = testsupport::FakeParameterSource;

class WidgetFactoryTest : public testing::Test
{
protected:
    // Types and templates have to be in place before a test calls create. The templates cover a
    // direct type, a type reached through one more template, a name without a creator and a
    // two-step loop.
    void SetUp() override
    {
        registerBuiltinWidgetTypes();
        WidgetFactory::registerType ("test_slider", taggedCreator ("slider"));
        WidgetFactory::registerType ("test_box", taggedCreator ("box", true));
        testsupport::registerTemplates (templates, R"(
test_slider: {template: rail, components: {default: [{template: text, id: label, text: Level}]}}
my_slider: {template: test_slider, prf_width: 77}
test_box: {template: test_dial}
user_plain: {template: nothing_registered}
readout: {template: value_display, format: "%.1f dB"}
loop_a: {template: loop_b}
loop_b: {template: loop_a}
)");
    }

    // The context is taken by value, so a test can alter its own copy between builds, as the depth
    // test does.
    std::unique_ptr<Widget> create (const char* yaml, WidgetCreationContext context = {})
    {
        return WidgetFactory::create (yamlTree (yaml), *resolver, templates, context);
    }

    std::unique_ptr<PropertyResolver> resolver = testsupport::makeWidgetResolver();
    TemplateRegistry templates;
};

// Ids are joined from the context's parentPath and the node's id, with the template name standing
// in when the id is absent. The second child has no id, so it is named after its template and
// shares a qualified id with the first.
TEST_F (WidgetFactoryTest, QualifiedIdsThroughTheTree)
{
    WidgetCreationContext context;
    context.parentPath = "main";
    const auto root = create (R"(
id: panel
components:
  default:
    - {template: value_display, id: readout}
    - {template: readout}
    - {template: text, id: caption, text: Hi}
)",
                              context);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getQualifiedId(), "main.panel");
    // Three entries give two child widgets and one shape: the text entry becomes a shape, which is
    // why the search for its caption id finds nothing.
    ASSERT_EQ (root->getChildWidgets().size(), 2u);
    EXPECT_EQ (root->getChildWidgets()[0]->getQualifiedId(), "main.panel.readout");
    EXPECT_EQ (root->getChildWidgets()[1]->getQualifiedId(), "main.panel.readout") << "its own template name";
    EXPECT_NE (dynamic_cast<ValueDisplayWidget*> (root->getChildWidgets()[1].get()), nullptr)
        << "a template inheriting from value_display builds a child widget";
    EXPECT_EQ (root->getShapes().size(), 1u);

    EXPECT_EQ (findWidgetByQualifiedId (root.get(), "main.panel"), root.get());
    EXPECT_EQ (findWidgetByQualifiedId (root.get(), "main.panel.readout"), root->getChildWidgets()[0].get())
        << "pre-order: the first match";
    EXPECT_EQ (findWidgetByQualifiedId (root.get(), "main.panel.caption"), nullptr);
    EXPECT_EQ (findWidgetByQualifiedId (nullptr, "main.panel"), nullptr);

    juce::Component plain;
    // The parent path gives this widget the very id searched for below, so the plain component
    // between it and the root is the sole reason it isn't found.
    auto hidden = create ("{id: hidden}", [] { WidgetCreationContext c; c.parentPath = "main.panel"; return c; }());
    plain.addChildComponent (*hidden);
    root->addChildComponent (plain);
    EXPECT_EQ (findWidgetByQualifiedId (root.get(), "main.panel.hidden"), nullptr)
        << "components that are not widgets are not searched below";
}

// The limit is checked against the depth in the incoming context, and a widget sits one deeper
// than that. With 31 the root is built at 32 and its two children are refused, giving two log
// lines; with 32 the root itself is refused, giving null and one line.
TEST_F (WidgetFactoryTest, DepthLimitRefusesWithOneLinePerChild)
{
    const char* node = "{id: deep, components: {default: [{template: value_display}, {template: value_display}]}}";
    const std::string line = "[WidgetFactory] ERROR: Widget hierarchy exceeded maximum depth of 32\n";

    WidgetCreationContext context;
    context.depth = 31;
    testsupport::StderrCapture capture;
    const auto built = create (node, context);
    const auto log = capture.finish();
    ASSERT_NE (built, nullptr);
    EXPECT_EQ (built->getDepth(), 32);
    EXPECT_TRUE (built->getChildWidgets().empty());
    EXPECT_EQ (log, line + line);

    context.depth = 32;
    testsupport::StderrCapture again;
    EXPECT_EQ (create (node, context), nullptr);
    EXPECT_EQ (again.finish(), line);
}

// The creator is looked for under the node's own template name first, then under the name left
// after merging, then along the chain of templates. With nothing found, the result is a plain
// widget rather than null.
TEST_F (WidgetFactoryTest, CreatorChoiceOwnMergedAndChain)
{
    // This has to be registered before the table runs: without a creator for the merged name, the
    // test_box row could not show that the node's own name takes precedence.
    WidgetFactory::registerType ("test_dial", taggedCreator ("dial"));

    struct Case
    {
        const char* node;
        const char* expectedTag; // empty: a plain widget
    };
    const Case cases[] = {
        { "{template: test_box}", "box" },           // own type wins over the merged "test_dial"
        { "{template: test_slider}", "slider" },     // own, although the merge ends at "rail"
        { "{template: my_slider}", "slider" },       // neither own nor merged: along the chain
        { "{template: user_plain}", "" },            // nothing registered anywhere
        { "{template: loop_a}", "" },                // a template loop ends
        { "{id: none}", "" },
    };
    for (const auto& c : cases)
    {
        const auto widget = create (c.node);
        ASSERT_NE (widget, nullptr) << c.node;
        // A plain widget fails the cast and is compared as an empty tag, which matches the empty
        // expectation in the table.
        const auto* tagged = dynamic_cast<TaggedWidget*> (widget.get());
        EXPECT_EQ (tagged != nullptr ? tagged->tag : juce::String(), juce::String (c.expectedTag)) << c.node;
    }

    // The width comes from my_slider and the label from test_slider one step further along, so
    // both levels must have been merged before the creator ran.
    const auto fromChain = create ("{template: my_slider, prf_height: 20}");
    EXPECT_EQ (fromChain->getWidth(), 77) << "the merged node reaches the creator";
    EXPECT_NE (fromChain->findShape ("label"), nullptr);

    // Registering a name again replaces its creator, and widgets built from then on use the new
    // one.
    WidgetFactory::registerType ("test_dial", taggedCreator ("second"));
    EXPECT_EQ (dynamic_cast<TaggedWidget&> (*create ("{template: test_dial}")).tag, "second");
}

// Binding needs both a param_id in the node and a source in the context. The bound state also
// depends on the source's token, so it can turn false during the widget's life without another
// bind call.
TEST_F (WidgetFactoryTest, SharedKeysAndParameterBinding)
{
    FakeSource source;
    WidgetCreationContext bound;
    bound.parameterSource = &source;

    // The quoted "false" is text rather than a YAML boolean, and it must still hide the widget.
    const auto slider = create ("{template: test_slider, param_id: gain, parent_h_align: end, visible: \"false\"}", bound);
    auto& tagged = dynamic_cast<TaggedWidget&> (*slider);
    EXPECT_EQ (tagged.boundId, "gain");
    EXPECT_TRUE (slider->isParameterBound()) << "the token comes from the source";
    EXPECT_EQ (slider->getParentHAlign(), "end");
    EXPECT_FALSE (slider->isVisible());

    const auto unbound = create ("{template: test_slider, param_id: gain}");
    EXPECT_EQ (dynamic_cast<TaggedWidget&> (*unbound).boundId, "") << "no source in the context";
    EXPECT_FALSE (unbound->isParameterBound());

    source.token.reset();
    EXPECT_FALSE (slider->isParameterBound()) << "an expired source counts as none";
}

TEST_F (WidgetFactoryTest, ChildContextAndContainerChain)
{
    // The int merely lends a distinct address. The test compares the pointer to see that it is
    // passed on and doesn't read through it.
    int tint = 0;
    WidgetCreationContext context;
    context.parentPath = "main";
    context.iconFolder = "/icons";
    context.tint = reinterpret_cast<const TintSettings*> (&tint);
    context.preExpanded = true;
    const auto box = create ("{template: test_box, id: row, label_text: Hello}", context);
    const auto leaf = create ("{template: test_slider, id: leaf}", context);

    WidgetCreationContext child;
    // The parent path becomes the box's qualified id and the depth its own depth, while folder and
    // tint are inherited. preExpanded is not: it was true for the box and must be false for its
    // children.
    makeChildContext (*box, child, "main.row.x");
    EXPECT_EQ (child.parentPath, "main.row");
    EXPECT_EQ (child.ownId, "main.row.x");
    EXPECT_EQ (child.depth, box->getDepth());
    EXPECT_EQ (child.iconFolder, "/icons");
    EXPECT_EQ (child.tint, context.tint);
    EXPECT_FALSE (child.preExpanded);
    ASSERT_EQ (child.containerChain.size(), 1u);
    // The chain holds the address of the box's node, not a copy, so the box must stay alive while
    // contexts made from it are in use.
    EXPECT_EQ (child.containerChain[0], &box->getContainerNode());

    WidgetCreationContext grandChild;
    makeChildContext (*leaf, grandChild, "x");
    EXPECT_TRUE (grandChild.containerChain.empty()) << "a widget that is no container adds nothing";

    // The node has no id, and the qualified id is the context's ownId as it stands, without the
    // parent path being put in front again.
    const auto resolved = WidgetFactory::create (yamlTree ("{template: test_box, title: $container.label_text}"),
                                                 *resolver, templates, child);
    EXPECT_EQ (resolved->getQualifiedId(), "main.row.x");
    EXPECT_EQ (resolved->getContainerNode()["title"].toString(), "Hello") << "resolved from the enclosing container";
}

// A juce::var holding an object shares it when copied, so a build that wrote into its input would
// alter the table and the templates for later builds. Comparing the serialised text before and
// after two builds reveals such a write at any depth.
TEST_F (WidgetFactoryTest, BuildsNeverChangeTheComponentsTable)
{
    const auto components = yamlTree (R"(
panel:
  template: my_slider
  components:
    default: [{template: readout, id: shown}]
    hover: {label: {color: "#ff0000"}}
)");
    const auto before = json (components);
    const auto templatesBefore = json (templates.getTemplate ("test_slider"));

    for (int i = 0; i < 2; ++i)
        ASSERT_NE (WidgetFactory::create (components["panel"], *resolver, templates, {}), nullptr);

    EXPECT_EQ (json (components), before);
    EXPECT_EQ (json (templates.getTemplate ("test_slider")), templatesBefore);
}
TEST_F (WidgetFactoryTest, WiresAndSizeGroupsFollowTheWidgetsLife)
{
    // Both registries are declared before the widgets and so are destroyed after them, which
    // matters because widgets take themselves out when they are destroyed.
    WidgetWireRegistry wires;
    SizeGroupManager groups;
    WidgetCreationContext context;
    context.wireRegistry = &wires;
    context.sizeGroups = &groups;

    // The bound height group reads as empty, and an empty name must join no group, not even one
    // called "".
    auto first = create ("{id: a, wire: play, width_group: row, height_group: {bind: x}}", context);
    auto second = create ("{id: b, wire: play}", context);
    EXPECT_EQ (wires.find ("play"), first.get()) << "the first registration wins";
    EXPECT_TRUE (groups.isInWidthGroup ("row", first.get()));
    EXPECT_FALSE (groups.isInHeightGroup ("", first.get()));

    second.reset();
    EXPECT_EQ (wires.find ("play"), first.get()) << "only the owner of the name removes it";
    // The address is kept as a lookup key once the widget is gone; it must not be dereferenced
    // after the reset.
    const auto* gone = first.get();
    first.reset();
    EXPECT_EQ (wires.find ("play"), nullptr);
    EXPECT_FALSE (groups.isInWidthGroup ("row", gone));
}
} // namespace
