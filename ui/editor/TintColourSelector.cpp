/*
 * Sets up a JUCE picker without sliders and makes its starting colour opaque without notifying
 * listeners.
 */
#include "ui/editor/TintColourSelector.h"

namespace corvane
{
TintColourSelector::TintColourSelector()
    : juce::ColourSelector (juce::ColourSelector::showColourAtTop | juce::ColourSelector::showColourspace, 4, 0)
{
    setCurrentColour (getCurrentColour().withAlpha (1.0f), juce::dontSendNotification);
}

TintColourSelector::~TintColourSelector() = default;
} // namespace corvane
