/*
 * Registers display information with the source for three parameters of each layer, under ids
 * ending in the layer number, which counts from 1, as in length_1.
 */
#include "processor/CorvaneAudioProcessor.h"

#include "params/ParameterIds.h"
#include "ui/widgets/APVTSParameterSource.h"

#include <cmath>

// The skew of the length range follows from its ends: 1 lies (1 - 0.25) / 3.75 = 0.2 of the way
// along, and 0.2 raised to about 0.43 gives 0.5.
void CorvaneAudioProcessor::setParameterDisplayInfo (APVTSParameterSource& source)
{
    // The same ranges as the parameters; 1 sits at mid-travel of the length range.
    const juce::NormalisableRange<float> length (0.25f, 4.0f, 0.0f, std::log (0.5f) / std::log (0.2f));
    // Values snap to steps of 0.0001, and a skew of 1 keeps the travel linear.
    const juce::NormalisableRange<float> position (0.0f, 1.0f, 0.0001f, 1.0f);

    for (int n = 1; n <= parameterids::numLayers; ++n)
    {
        const juce::String layer (n);
        source.setParameterInfo ("length_" + layer, ParameterInfo (1, length, 1.0f, "$locales.layers_ui.length",
                                                                   "$locales.value_formats.layer_length", {}));
        source.setParameterInfo ("impact_start_position_" + layer,
                                 ParameterInfo (2, position, 0.0f, "$locales.layers_ui.start_position",
                                                "Start Position: %.5f", {}));
        source.setParameterInfo ("blur_start_position_" + layer,
                                 ParameterInfo (2, position, 0.5f, "$locales.layers_ui.start_position",
                                                "Start Position: %.5f", {}));
    }
}
