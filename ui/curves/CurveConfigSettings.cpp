/*
 * Turns a curve's configuration into a "CurveConfig" tree and back, and builds the tree of a
 * default curve. Reading goes through readCurveConfigTree, and its result is copied into the
 * settings only once the tree type is confirmed.
 */
#include "ui/curves/CurveConfigSettings.h"

#include "params/LegacyParameterIds.h"
#include "ui/curves/CurveEditor.h"
#include "ui/curves/CurveInputSources.h"

juce::ValueTree CurveConfigSettings::toValueTree() const
{
    juce::ValueTree tree ("CurveConfig");
    tree.setProperty ("inputSource", inputSource, nullptr);
    tree.setProperty ("inputSourceMenuIndex", inputSourceMenuIndex, nullptr);

    for (int k = 0; k < numOutputs; ++k)
        tree.appendChild (outputs[k].toValueTree (k), nullptr);

    return tree;
}

CurveConfigSettings CurveConfigSettings::fromValueTree (const juce::ValueTree& tree)
{
    CurveConfigSettings settings;
    const auto reading = readCurveConfigTree (tree);

    if (! reading.isCurveConfig)
        return settings;

    settings.inputSource = reading.inputSource;
    // A stored list position wins over the derived one, even when it disagrees with the source.
    settings.inputSourceMenuIndex = reading.hasInputSourceMenuIndex ? reading.inputSourceMenuIndex
                                                                    : inputSourceTypeToMenuIndex (reading.inputSource);

    for (int k = 0; k < numOutputs; ++k)
    {
        settings.outputs[k] = reading.outputs[k];
        // Replaces the id that the struct copy above has just brought in, so the copy has to come
        // first.
        settings.outputs[k].outputParameterId = migrateLegacyParameterId (reading.outputs[k].outputParameterId);
    }

    return settings;
}

juce::ValueTree makeDefaultCurveEditorTree()
{
    juce::ValueTree tree ("CurveEditor");
    // 1 is CurveEditor::Smooth.
    tree.setProperty ("interpolationMode", 1, nullptr);

    tree.appendChild (CurveEditor::makePointTree (0.0, 0.0, true), nullptr);
    tree.appendChild (CurveEditor::makePointTree (1.0, 1.0, true), nullptr);

    return tree;
}
