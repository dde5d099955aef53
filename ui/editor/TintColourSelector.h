#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

namespace corvane
{
/** The theme tint's colour picker: the colour preview and the colour space only (no alpha, no
    sliders, no editable text). lastColour is the colour from which the Settings tab measures
    what the user changed. Its colour is always opaque. */
class TintColourSelector : public juce::ColourSelector
{
public:
    TintColourSelector();
    ~TintColourSelector() override;

    std::optional<juce::Colour> lastColour;

    /** The name its creator is registered under for "native_component" nodes. */
    static constexpr const char* componentName = "ColourPicker";
};
} // namespace corvane
