/*
 * Checks what the editor's parameter source reports for three families of per-layer parameters:
 * range, default, label key and value format. The test builds the plugin through its factory
 * function, joins each prefix to the layer numbers 1 to 8 and compares the answers with one table
 * row per family. The skew is compared with the live parameter instead, so a changed curve needs
 * no change here.
 */
#include "processor/CorvaneAudioProcessor.h"
#include "ui/widgets/APVTSParameterSource.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace parameterdisplayinfotest
{
TEST (ParameterDisplayInfo, TheSourceDescribesLengthAndStartPositionsOfEveryLayer)
{
    // Declared first so that it outlives the processor, since locals are destroyed in reverse
    // order.
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    // The reference form of dynamic_cast throws on a wrong type, so no null check follows.
    auto& processor = dynamic_cast<CorvaneAudioProcessor&> (*created);
    auto& source = processor.getEditorSide().getParameterSource();

    struct Case
    {
        const char* prefix;
        int category;
        float start, end, interval;
        float defaultValue; // normalised
        const char* label;
        const char* format;
    };

    const Case cases[] = {
        { "length_", 1, 0.25f, 4.0f, 0.0f, 0.5f, "$locales.layers_ui.length", "$locales.value_formats.layer_length" },
        { "impact_start_position_", 2, 0.0f, 1.0f, 0.0001f, 0.0f, "$locales.layers_ui.start_position",
          "Start Position: %.5f" },
        { "blur_start_position_", 2, 0.0f, 1.0f, 0.0001f, 0.5f, "$locales.layers_ui.start_position",
          "Start Position: %.5f" },
    };

    for (int n = 1; n <= 8; ++n)
    {
        for (const auto& c : cases)
        {
            const auto id = c.prefix + juce::String (n);
            const auto info = source.getParameterInfo (id);
            // An ASSERT, because the lines below dereference the optional.
            ASSERT_TRUE (info.has_value()) << id;

            EXPECT_EQ (info->widgetKind, 0) << id;
            EXPECT_EQ (info->category, c.category) << id;
            EXPECT_FLOAT_EQ (info->range.start, c.start) << id;
            EXPECT_FLOAT_EQ (info->range.end, c.end) << id;
            EXPECT_FLOAT_EQ (info->range.interval, c.interval) << id;
            EXPECT_FALSE (info->range.symmetricSkew) << id;
            EXPECT_NEAR (info->defaultValue, c.defaultValue, 1.0e-6f) << id;
            EXPECT_EQ (info->labelKey, c.label) << id;
            EXPECT_EQ (info->valueFormat, c.format) << id;
            EXPECT_TRUE (info->formatter.isEmpty()) << id;

            // The description's range is the parameter's own.
            const auto& own = processor.getParameters().getParameter (id)->getNormalisableRange();
            EXPECT_NEAR (info->range.skew, own.skew, 1.0e-6f) << id;
        }
    }

    // Near misses that must find nothing: numbers just outside 1 to 8, and a start position
    // without its "impact_" or "blur_" part.
    for (auto* id : { "level_1", "length_9", "start_position_1", "length_0" })
        EXPECT_FALSE (source.getParameterInfo (id).has_value()) << id;
}
} // namespace
