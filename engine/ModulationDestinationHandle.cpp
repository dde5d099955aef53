#include "engine/ModulationDestinationHandle.h"

std::array<FixedOutputSettings, 4> readCurveFixedOutputs (const juce::ValueTree& curveConfig)
{
    // The outputs are read whatever the tree's type; the shared reader checks it, so it gets a
    // copy under the expected type.
    auto tree = curveConfig;
    if (! tree.hasType ("CurveConfig"))
    {
        tree = juce::ValueTree ("CurveConfig");
        if (curveConfig.isValid())
            tree.copyPropertiesAndChildrenFrom (curveConfig, nullptr);
    }

    const auto reading = readCurveConfigTree (tree);
    std::array<FixedOutputSettings, 4> outputs;

    for (size_t i = 0; i < outputs.size(); ++i)
        outputs[i] = reading.outputs[i];

    return outputs;
}

veskarin::ModulationDestinationHandle resolveModulationDestination (const juce::String& id, int mode)
{
    FixedOutputSettings output;
    output.outputParameterId = id;
    output.outputMode = mode;

    const auto route = resolveCurveOutputRoute (output);
    return { route.targetKind, route.targetKind == CurveTargetKind::parameter || route.targetKind == CurveTargetKind::vortaneRate
                                   ? route.targetIndex
                                   : -1 };
}
