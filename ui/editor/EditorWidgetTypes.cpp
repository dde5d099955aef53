/*
 * Runs the toolkit's, Vortane's and the surround panner's type registrations one after another,
 * toolkit first.
 */
#include "ui/editor/EditorWidgetTypes.h"

#include "ui/surround/CircularPannerWidget.h"
#include "ui/vortane/VortaneWidget.h"
#include "ui/widgets/WidgetFactory.h"

void registerEditorWidgetTypes()
{
    registerBuiltinWidgetTypes();
    registerVortaneWidgetTypes();
    registerSurroundWidgetTypes();
}
