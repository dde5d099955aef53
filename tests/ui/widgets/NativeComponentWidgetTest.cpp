/*
 * Tests how a native component widget finds a creator by name, hosts what it returns, follows its
 * natural size and shows a hover label. Creators come from a map passed in the creation context or
 * from the process-wide map, and must be registered before a widget is built, since the component
 * is created during the build. The small component classes record what the widget does to them:
 * the resolver they receive or the number of layouts requested. The hover test feeds mouse events
 * straight to the widget's listener and reads the result from an overlay registered with a
 * process-wide registry.
 */
#include "common/Log.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/NativeComponentWidget.h"
#include "ui/widgets/ValueDisplayRegistry.h"
#include "LayoutTestSupport.h"
#include "../../support/TestSupport.h"

namespace nativecomponentwidgettest
{
using Brisolde::NativeComponentWidget;

/** A component with a natural size and one child. */
class SizedComponent : public juce::Component, public Brisolde::IntrinsicSizeProvider
{
public:
    // The child covers the area 4 pixels inside the edge, which lets the hover test move the mouse
    // from the hosted component onto something nested in it.
    SizedComponent (int w, int h) : natural (0, 0, w, h) { addAndMakeVisible (child); }
    juce::Rectangle<int> getIntrinsicSize() override { return natural; }
    void resized() override { child.setBounds (getLocalBounds().reduced (4)); }

    juce::Rectangle<int> natural;
    juce::Component child;
};

class ResolverAwareComponent : public juce::Component, public Brisolde::PropertyResolverAware
{
public:
    void setPropertyResolver (PropertyResolver& r) override { resolver = &r; }
    PropertyResolver* resolver = nullptr;
};

class CountingParent : public juce::Component
{
public:
    // Counts layout requests without placing the children, so a widget of the wrong size stays
    // that way until the test resizes it.
    void resized() override { ++count; }
    int count = 0;
};

class NativeComponents : public testsupport::LayoutFixture
{
protected:
    // Both the process-wide creators and the overlay registration would outlast the test. The
    // overlay must leave the registry here, before the fixture's destructor frees it and leaves a
    // dangling pointer there.
    void TearDown() override
    {
        NativeComponentWidget::clearCreators();
        ValueDisplayRegistry::instance().removeOverlay (&overlay);
    }

    // With a null map the widget can draw only on process-wide creators.
    std::unique_ptr<NativeComponentWidget> build (const char* yaml, NativeComponentCreatorMap* map = nullptr)
    {
        WidgetCreationContext context;
        context.nativeCreators = map;
        auto widget = WidgetFactory::create (testsupport::yamlTree (yaml), *resolver, templates, context);
        auto* typed = dynamic_cast<NativeComponentWidget*> (widget.get());
        EXPECT_NE (typed, nullptr);
        widget.release();
        return std::unique_ptr<NativeComponentWidget> (typed);
    }

    testsupport::ManualClockOverlay overlay;
};

TEST_F (NativeComponents, MissingCreatorLogsOnceAndStaysEmpty)
{
    testsupport::StderrCapture capture;
    auto widget = build ("{template: native_component, component_name: toolbar_level_meter, hover_label: Level}");
    auto quiet = build ("{template: native_component}");
    const auto written = capture.finish();

    // Comparing the whole output also covers the second widget: it names no component, so it must
    // stay empty without adding a line of its own.
    EXPECT_EQ (written, (formatErrorLine ("Failed to create component: toolbar_level_meter", "NativeComponentWidget") + "\n").toStdString());
    EXPECT_EQ (widget->getHostedComponent(), nullptr);
    EXPECT_EQ (widget->getHoverListener(), nullptr);
    // The label is kept although nothing is hosted and no hover listener exists.
    EXPECT_EQ (widget->getHoverLabel(), "Level");
    EXPECT_EQ (quiet->getHostedComponent(), nullptr);

    // A creator returning null logs the same way.
    NativeComponentWidget::registerCreator ("nothing", [] { return nullptr; });
    testsupport::StderrCapture again;
    auto none = build ("{template: native_component, component_name: nothing}");
    EXPECT_NE (again.finish().find ("Failed to create component: nothing"), std::string::npos);
}

TEST_F (NativeComponents, ReplacedCreatorsServeLaterWidgetsAndTheResolverIsHandedOver)
{
    NativeComponentWidget::registerCreator ("meter", [] {
        auto c = std::make_unique<juce::Component>();
        c->setName ("first");
        return c;
    });
    auto early = build ("{template: native_component, component_name: meter}");
    // Registering a name again replaces its creator for later builds only; the early widget keeps
    // the component it already made.
    NativeComponentWidget::registerCreator ("meter", [] {
        auto c = std::make_unique<ResolverAwareComponent>();
        c->setName ("second");
        return c;
    });
    auto late = build ("{template: native_component, component_name: meter}");

    ASSERT_NE (early->getHostedComponent(), nullptr);
    ASSERT_NE (late->getHostedComponent(), nullptr);
    EXPECT_EQ (early->getHostedComponent()->getName(), "first");
    EXPECT_EQ (late->getHostedComponent()->getName(), "second");
    // The resolver passed to the factory reaches the hosted component itself, as the same object,
    // because that component implements the resolver-aware interface.
    EXPECT_EQ (dynamic_cast<ResolverAwareComponent*> (late->getHostedComponent())->resolver, resolver.get());
    EXPECT_EQ (late->getHostedComponent()->getParentComponent(), late.get());
    EXPECT_TRUE (late->getHostedComponent()->isVisible());
}

TEST_F (NativeComponents, SizeMismatchAsksTheParentToLayOutAgain)
{
    NativeComponentWidget::registerCreator ("light", [] { return std::make_unique<SizedComponent> (20, 20); });
    auto widget = build ("{template: native_component, component_name: light}");
    // The natural size of the hosted component becomes the widget's own size as soon as it is
    // built, before any parent lays it out.
    EXPECT_EQ (widget->getIntrinsicSize(), juce::Rectangle<int> (0, 0, 20, 20));
    EXPECT_EQ (widget->getBounds(), juce::Rectangle<int> (0, 0, 20, 20));

    CountingParent parent;
    parent.addAndMakeVisible (*widget);
    widget->setSize (30, 20);
    // 30 differs from the natural width of 20, so the widget has its parent lay out again. The
    // parent leaves the size as it is, so the change to 31 is a second mismatch and counts again.
    EXPECT_EQ (parent.count, 1);
    widget->setSize (31, 20);
    EXPECT_EQ (parent.count, 2);
    widget->setSize (20, 20);
    // Going back to 20 by 20 matches the natural size, so no further layout is requested and the
    // count stays at 2.
    EXPECT_EQ (parent.count, 2);
    EXPECT_EQ (widget->getHostedComponent()->getBounds(), widget->getLocalBounds());

    // Inside a box the relayout gives the widget its natural size at once.
    auto box = makeAs<BoxLayoutWidget> ("{template: box, direction: horizontal, components: {default: [{template: native_component, component_name: light}]}}");
    // The box is five times as wide as the component, yet the widget ends at its natural 20 by 20
    // instead of filling the row.
    box->setSize (100, 20);
    auto* hosted = box->getBoxChildren()[0].get();
    EXPECT_EQ (hosted->getBounds(), juce::Rectangle<int> (0, 0, 20, 20));
}

TEST_F (NativeComponents, HoverReadOutSurvivesChildComponentsAndHidesOnce)
{
    // The editor is a local and the overlay a fixture member, so the editor is destroyed first and
    // drops the overlay from its children without deleting it.
    juce::Component editor;
    editor.setSize (300, 200);
    overlay.setBounds (editor.getLocalBounds());
    editor.addAndMakeVisible (overlay);
    ValueDisplayRegistry::instance().setOverlay (&overlay);

    NativeComponentWidget::registerCreator ("light", [] { return std::make_unique<SizedComponent> (40, 40); });
    auto widget = build ("{template: native_component, component_name: light, hover_label: MIDI}");
    editor.addAndMakeVisible (*widget);
    widget->setBounds (50, 50, 40, 40);
    auto* hosted = dynamic_cast<SizedComponent*> (widget->getHostedComponent());
    ASSERT_NE (hosted, nullptr);
    auto* listener = widget->getHoverListener();
    ASSERT_NE (listener, nullptr);
    // Entries in the overlay are found by this key, so the test can follow the entry of this one
    // widget.
    const auto key = widget->getValueDisplayKey();

    listener->mouseEnter (testsupport::mouseEventOn (*hosted, { 2, 2 }));
    EXPECT_TRUE (widget->isHoverShown());
    ASSERT_EQ (overlay.getEntries().count (key), 1u);
    EXPECT_EQ (overlay.getEntries().at (key).text, "MIDI");

    // Onto the child: the hosted component is left, the widget is not.
    listener->mouseExit (testsupport::mouseEventOn (*hosted, { 10, 10 }));
    listener->mouseEnter (testsupport::mouseEventOn (hosted->child, { 6, 6 }));
    EXPECT_TRUE (widget->isHoverShown());

    // At 60 the mouse is beyond the 40-pixel component as well as its child, so this exit really
    // leaves the widget.
    listener->mouseExit (testsupport::mouseEventOn (hosted->child, { 60, 6 }));
    EXPECT_FALSE (widget->isHoverShown());
    // The entry may be gone already or still be fading; either counts as hidden, so the check does
    // not depend on the fade's timing.
    EXPECT_TRUE (overlay.getEntries().count (key) == 0 || overlay.getEntries().at (key).fadingOut);
    // A further exit, now from the hosted component, finds the read-out already hidden and must
    // not bring it back.
    listener->mouseExit (testsupport::mouseEventOn (*hosted, { 60, 6 }));
    EXPECT_FALSE (widget->isHoverShown());

    widget.reset();
}

TEST_F (NativeComponents, EachProcessorsCreatorsStayApart)
{
    // Two instances each register a creator under the same name in their own map.
    NativeComponentCreatorMap first, second;
    NativeComponentWidget::registerCreator ("toolbar_level_meter", [] {
        auto c = std::make_unique<juce::Component>();
        c->setName ("first");
        return c;
    }, &first);
    NativeComponentWidget::registerCreator ("toolbar_level_meter", [] {
        auto c = std::make_unique<juce::Component>();
        c->setName ("second");
        return c;
    }, &second);
    // No map is given, so this creator goes into the process-wide one.
    NativeComponentWidget::registerCreator ("shared", [] {
        auto c = std::make_unique<juce::Component>();
        c->setName ("process");
        return c;
    });

    auto a = build ("{template: native_component, component_name: toolbar_level_meter}", &first);
    auto b = build ("{template: native_component, component_name: toolbar_level_meter}", &second);
    EXPECT_EQ (a->getHostedComponent()->getName(), "first");
    EXPECT_EQ (b->getHostedComponent()->getName(), "second");

    // The process-wide map is the fallback; clearing one map leaves the other.
    auto fallback = build ("{template: native_component, component_name: shared}", &first);
    // The first map has no entry for this name, so the lookup went on to the process-wide map.
    EXPECT_EQ (fallback->getHostedComponent()->getName(), "process");
    NativeComponentWidget::clearCreators (&first);
    auto afterClear = build ("{template: native_component, component_name: toolbar_level_meter}", &second);
    EXPECT_EQ (afterClear->getHostedComponent()->getName(), "second");

    // The map reaches children through their creation contexts.
    WidgetCreationContext context;
    // The map is set only on the context of the outer box. By now the first map is empty and the
    // process-wide one lacks this name, so the nested widget can get its component only from the
    // second map.
    context.nativeCreators = &second;
    auto box = WidgetFactory::create (testsupport::yamlTree (
        "{template: box, components: {default: [{template: native_component, component_name: toolbar_level_meter}]}}"),
        *resolver, templates, context);
    auto* inner = dynamic_cast<NativeComponentWidget*> (dynamic_cast<BoxLayoutWidget*> (box.get())->getBoxChildren()[0].get());
    ASSERT_NE (inner, nullptr);
    EXPECT_EQ (inner->getHostedComponent()->getName(), "second");
}
} // namespace
