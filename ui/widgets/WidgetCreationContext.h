#pragma once

#include "ui/resources/TintSettings.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class IParameterSource;
class NativeComponentCreatorMap;
class SizeGroupManager;
class WidgetWireRegistry;

/** What travels down a widget tree while it is built. Owns only its texts and the weak token;
    every pointer must outlive the widgets built with it. */
struct WidgetCreationContext
{
    juce::String parentPath;
    /** Computed by the factory when empty. */
    juce::String ownId;
    IParameterSource* parameterSource = nullptr;
    std::weak_ptr<int> lifetimeToken;
    SizeGroupManager* sizeGroups = nullptr;
    WidgetWireRegistry* wireRegistry = nullptr;
    const TintSettings* tint = nullptr;
    /** The owner's native-component creators, searched before the process-wide ones. */
    NativeComponentCreatorMap* nativeCreators = nullptr;
    /** Where shapes find "icon_file" names; empty disables icon loading. */
    juce::String iconFolder;
    int depth = 0;
    /** The node is already expanded: no template merge, no "$container." resolution. */
    bool preExpanded = false;
    /** The enclosing container widgets' nodes, innermost first. */
    std::vector<const juce::var*> containerChain;
};
