#include "processor/ParameterLayout.h"

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    // The parameter table is not built yet: the processor publishes no parameters.
    return {};
}
