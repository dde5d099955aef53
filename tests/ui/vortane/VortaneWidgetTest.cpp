/*
 * Checks the Vortane widget along its two ways of creation: from a YAML node through the widget
 * factory, where it has no unit and no editor, and through create() with a unit, where calls reach
 * the editor and the unit's data. Both tests count change notifications to tell real changes from
 * calls without effect.
 */
#include "ui/resources/TemplateRegistry.h"
#include "ui/vortane/VortaneWidget.h"
#include "ui/widgets/WidgetFactory.h"
#include "../widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace vortanewidgettest
{
using testsupport::yamlTree;

struct VortaneWidgetTest : ::testing::Test
{
    std::unique_ptr<PropertyResolver> resolver = testsupport::makeWidgetResolver();
    TemplateRegistry templates;
    WidgetCreationContext context;
    // Widgets get a pointer to this unit; as they are locals of the test bodies, they are gone
    // before the fixture's members are destroyed.
    VortaneData unit;
    int notified = 0;

    std::unique_ptr<VortaneWidget> fromNode (const char* yaml)
    {
        auto widget = WidgetFactory::create (yamlTree (yaml), *resolver, templates, context);
        // The cast turns a widget of another type into null, which the tests catch with ASSERT_NE.
        return std::unique_ptr<VortaneWidget> (dynamic_cast<VortaneWidget*> (widget.release()));
    }
};

// Each test runs in a program of its own under CTest: nothing registered the types before.
TEST_F (VortaneWidgetTest, NodesBuildTheRealWidgetWhateverIsBuiltFirst)
{
    // With no thumbnail_mode in the node the widget is a thumbnail, and the mode decides the
    // intrinsic size: 160 square here, 200 square once it is switched off.
    auto widget = fromNode ("{template: vortane_widget, read_only: true}");
    ASSERT_NE (widget, nullptr);
    EXPECT_TRUE (widget->isThumbnail());
    EXPECT_EQ (widget->getIntrinsicSize(), juce::Rectangle<int> (160, 160));
    EXPECT_EQ (widget->getEditor(), nullptr);

    widget = fromNode ("{template: vortane_widget, read_only: true, thumbnail_mode: false}");
    ASSERT_NE (widget, nullptr);
    EXPECT_FALSE (widget->isThumbnail());
    EXPECT_EQ (widget->getIntrinsicSize(), juce::Rectangle<int> (200, 200));

    // Without a unit every operation is harmless.
    widget->setOnDataChanged ([this] { ++notified; });
    EXPECT_EQ (widget->getInteractionModeName(), "");
    EXPECT_FALSE (widget->isGridVisible());
    EXPECT_FALSE (widget->isAnimating());
    widget->setBeats (4.0f);
    EXPECT_EQ (notified, 0);
    // Unlike the beats, the static flag is kept and announced even without a unit.
    widget->setStaticMode (true);
    EXPECT_TRUE (widget->isStaticMode());
    EXPECT_EQ (notified, 1);
}

TEST_F (VortaneWidgetTest, CreatedWidgetForwardsToItsEditor)
{
    auto widget = VortaneWidget::create (&unit, false, *resolver, templates, context);
    ASSERT_NE (widget->getEditor(), nullptr);
    widget->setOnDataChanged ([this] { ++notified; });
    widget->setBounds (0, 0, 300, 300);
    EXPECT_EQ (widget->getEditor()->getBounds(), juce::Rectangle<int> (0, 0, 300, 300));
    EXPECT_EQ (widget->getInteractionModeName(), "Idle");

    // Beats are limited before they are stored: 500 becomes 128 in the unit, with one
    // notification.
    widget->setBeats (500.0f);
    EXPECT_EQ (unit.beats, 128.0f);
    EXPECT_EQ (notified, 1);

    widget->setStaticMode (false); // unchanged: no call
    EXPECT_EQ (notified, 1);

    // A flag changed elsewhere arrives with the next phase update.
    unit.staticMode = true;
    // The widget answers from its own copy of the flag, so the old value shows until
    // setGlobalPhase() reads the unit again.
    EXPECT_FALSE (widget->isStaticMode());
    widget->setGlobalPhase (0.5f, true);
    EXPECT_TRUE (widget->isStaticMode());

    widget->setGridEnabled (true);
    EXPECT_TRUE (widget->isGridEnabled());

    auto thumbnail = VortaneWidget::create (&unit, true, *resolver, templates, context);
    thumbnail->setGridEnabled (true);
    EXPECT_FALSE (thumbnail->isGridEnabled());
    // Starts as true, so the false expected below can only come from the editor; a thumbnail lets
    // clicks through to whatever lies behind it.
    bool self = true, children = false;
    thumbnail->getEditor()->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
}
} // namespace
