#pragma once

#include "ui/resources/PreparedComponent.h"
#include "ui/widgets/Widget.h"

#include <memory>

/** Builds the widget tree of a prepared root component under the caller's context: the root
    node goes to the factory as prepared (no second template merge or container resolution);
    its children are built as usual. Null when the factory makes nothing. Message thread. */
std::unique_ptr<Widget> instantiatePreparedComponent (const PreparedComponent& prepared, PropertyResolver& resolver,
                                                      const TemplateRegistry& templates,
                                                      const WidgetCreationContext& context);
