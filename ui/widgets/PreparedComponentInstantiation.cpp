/*
 * Builds a widget from a stored node by copying the caller's context, overwriting the fields that
 * describe the root's place and expansion, and calling the factory, so the caller's context stays
 * unchanged.
 */
#include "ui/widgets/PreparedComponentInstantiation.h"

#include "ui/widgets/WidgetFactory.h"

std::unique_ptr<Widget> instantiatePreparedComponent (const PreparedComponent& prepared, PropertyResolver& resolver,
                                                      const TemplateRegistry& templates,
                                                      const WidgetCreationContext& context)
{
    auto rootContext = context;
    rootContext.ownId = prepared.id;
    rootContext.parentPath = prepared.parentPath;
    rootContext.depth = prepared.depth;
    rootContext.preExpanded = true;
    return WidgetFactory::create (prepared.node, resolver, templates, rootContext);
}
