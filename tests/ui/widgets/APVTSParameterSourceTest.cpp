#include "processor/CorvaneAudioProcessor.h"
#include "support/TestSupport.h"
#include "ui/widgets/APVTSParameterSource.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
TEST (APVTSParameterSource, StoresACopyOfEachRecordUnderItsIdAndAFreshRecordIsNeutral)
{
    const ParameterInfo fresh;
    EXPECT_EQ (fresh.widgetKind, 0);
    EXPECT_EQ (fresh.category, 0);
    EXPECT_EQ (fresh.range.start, 0.0f);
    EXPECT_EQ (fresh.range.end, 1.0f);
    EXPECT_EQ (fresh.range.interval, 0.0f);
    EXPECT_EQ (fresh.range.skew, 1.0f);
    EXPECT_EQ (fresh.defaultValue, 0.0f);
    EXPECT_TRUE (fresh.labelKey.isEmpty() && fresh.valueFormat.isEmpty() && fresh.formatter.isEmpty());

    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    APVTSParameterSource source (dynamic_cast<CorvaneAudioProcessor&> (*created).getParameters());
    EXPECT_FALSE (source.getParameterInfo ("length_2").has_value());

    ParameterInfo slider (7, { 0.0f, 10.0f }, 2.5f, "label", "%.1f", "name");
    slider.widgetKind = 1;
    source.setParameterInfo ("length_2", ParameterInfo (1, { 0.0f, 4.0f }, 1.0f, "first", {}, {}));
    source.setParameterInfo ("length_2", slider);
    source.setParameterInfo ("no_such_parameter", slider);
    slider.category = 8; // the source holds copies

    for (auto* id : { "length_2", "no_such_parameter" })
    {
        const auto stored = source.getParameterInfo (id);
        ASSERT_TRUE (stored.has_value()) << id;
        EXPECT_EQ (stored->widgetKind, 1);
        EXPECT_EQ (stored->category, 7);
        EXPECT_FLOAT_EQ (stored->defaultValue, 0.25f);
        EXPECT_EQ (stored->formatter, "name");
    }
}
} // namespace
