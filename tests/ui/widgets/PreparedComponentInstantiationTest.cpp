/*
 * Checks that a widget is built from an already prepared node exactly as that node now stands,
 * with path and depth taken from the prepared component and not from the creation context.
 */
#include "../resources/YamlText.h"
#include "ui/resources/TemplateRegistry.h"
#include "ui/widgets/PreparedComponentInstantiation.h"
#include "ui/widgets/WidgetFactory.h"

#include <gtest/gtest.h>

namespace preparedcomponentinstantiationtest
{
using testsupport::yamlTree;

TEST (PreparedComponentInstantiation, BuildsTheRootFromThePreparedNodeWithoutMergingAgain)
{
    registerBuiltinWidgetTypes();
    PropertyResolver resolver (yamlTree ("{}"), yamlTree ("{}"), yamlTree ("{}"));
    TemplateRegistry templates;
    templates.registerTemplate ("card", yamlTree ("{template: box, prf_width: 90, prf_height: 40}"));

    // The last argument, not the node's own id, becomes the widget's qualified id below.
    auto prepared = prepareComponent (yamlTree ("{template: card, id: own}"), resolver, templates, "root");
    ASSERT_EQ (prepared.node["prf_width"].toString(), "90");

    // Were the template merged again, it would restore the width taken out here.
    prepared.node.getDynamicObject()->setProperty ("prf_width", "150");

    // Neither value may reach the widget, which must report an empty parent path and depth 1.
    WidgetCreationContext context;
    context.parentPath = "ignored";
    context.depth = 7;
    auto widget = instantiatePreparedComponent (prepared, resolver, templates, context);
    ASSERT_NE (widget, nullptr);
    EXPECT_EQ (widget->getWidth(), 150);
    EXPECT_EQ (widget->getHeight(), 40);
    EXPECT_EQ (widget->getQualifiedId(), "root");
    EXPECT_EQ (widget->getContext().parentPath, "");
    EXPECT_EQ (widget->getContext().depth, 1);

    // The same node was built just above, so only the depth limit can cause the null.
    prepared.depth = WidgetFactory::maxDepth;
    EXPECT_EQ (instantiatePreparedComponent (prepared, resolver, templates, context), nullptr);
}
} // namespace
