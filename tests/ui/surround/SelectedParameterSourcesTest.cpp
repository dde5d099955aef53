/*
 * Checks the two adapters that show the selected layer's or delay's parameters under fixed generic
 * ids. An adapter turns a generic id into a concrete one from the current selection, listens to
 * that concrete id on an inner source and passes its changes on under the generic id. The tests
 * compare the id mapping directly, then run the adapters over a fake source whose values, calls
 * and registrations can be inspected, or over a real processor where a layer's content and mode
 * decide the mapping. Selecting another layer or delay, or refreshing the mappings, moves the rows
 * and notifies their listeners.
 */
#include "SurroundTestSupport.h"
#include "engine/BlurLayer.h"
#include "ui/surround/SharedSurroundTabComponent.h"
#include "ui/widgets/FakeParameterSource.h"

#include <gtest/gtest.h>

namespace selectedparametersourcestest
{
using LayerSource = SharedSurroundTabComponent::SelectedLayerEditorParameterSource;
using DelaySource = SharedSurroundTabComponent::SelectedDelayEditorParameterSource;

/** Records what an adapter tells one of its listeners. */
struct Recorder : IParameterListener
{
    void parameterValueChanged (const juce::String& id, float v) override { events.add ("value " + id + " " + juce::String (v)); }
    void parameterInfoChanged (const juce::String& id) override { events.add ("info " + id); }

    // Events are matched by how they begin, so "value selected_coarse_tune" finds a value event
    // whatever number follows the id.
    int count (const juce::String& prefix) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.startsWith (prefix) ? 1 : 0;
        return n;
    }

    juce::StringArray events;
};

/** A fake inner source that has every concrete id the two adapters can map to. */
struct Inner : testsupport::FakeParameterSource
{
    Inner()
    {
        // The ids come from the same mapping functions the adapters use. With no processor the
        // time control maps to the layer's length, so the start position ids get no entry here.
        // Values rise by 0.1 per layer, so layer index 3 holds 0.3 and a read from the wrong layer
        // shows up.
        for (int layer = 0; layer < 8; ++layer)
            for (const auto* generic : LayerSource::genericIds())
                values[mapSelectedLayerParameterId (generic, layer, nullptr)] = 0.1f * (float) layer;
        for (int delay = 0; delay < 4; ++delay)
            for (const auto* generic : DelaySource::genericIds())
                values[mapSelectedDelayParameterId (generic, delay)] = 0.2f * (float) delay;
    }

    size_t registrations() const
    {
        // Sums the listeners over all ids, so an id whose list has become empty adds nothing,
        // while a listener left behind on an earlier layer or delay would raise the total.
        size_t n = 0;
        for (const auto& [id, list] : listeners)
            n += list.size();
        return n;
    }
};

TEST (SelectedSources, TheTablesMapEveryGenericIdAndTheTimeControlFollowsContentAndMode)
{
    // Layers are passed as zero-based indices and named from one: index 2 gives the suffix 3. An
    // id without a row maps to an empty string.
    const std::pair<const char*, const char*> layerCases[] = {
        { "selected_layer_delay_b_post_filter", "delay_b_layer_3_post_filter" },
        { "selected_filter_enabled", "filter_enabled_3" },
        { "selected_coarse_tune", "coarse_tune_3" },
        { "selected_layer_delay_d_send", "delay_d_layer_3_send" },
        { "selected_layer_time_control", "length_3" },
        { "selected_unknown", "" },
    };
    for (const auto& [generic, concrete] : layerCases)
        EXPECT_EQ (mapSelectedLayerParameterId (generic, 2, nullptr), concrete) << generic;
    // An index outside the eight layers is clamped to the nearest one: -1 reads as layer 1 and 12
    // as layer 8.
    EXPECT_EQ (mapSelectedLayerParameterId ("selected_coarse_tune", -1, nullptr), "coarse_tune_1");
    EXPECT_EQ (mapSelectedLayerParameterId ("selected_coarse_tune", 12, nullptr), "coarse_tune_8");

    // Delays are named by letter, so index 2 becomes delay_c. Out-of-range indices clamp here too,
    // -1 to delay_a and 9 to delay_d, while the send letter inside an id is kept.
    const std::tuple<const char*, int, const char*> delayCases[] = {
        { "selected_delay_filter_type", 2, "delay_c_filter_type" },
        { "selected_delay_send_d_post_filter", 0, "delay_a_send_d_post_filter" },
        { "selected_delay_time_ms", -1, "delay_a_time_ms" },
        { "selected_delay_sync", 9, "delay_d_sync" },
        { "selected_delay_nothing", 1, "" },
    };
    for (const auto& [generic, delay, concrete] : delayCases)
        EXPECT_EQ (mapSelectedDelayParameterId (generic, delay), concrete) << generic << " " << delay;

    // Layer 4: its length while empty, then the start position of its mode.
    surroundtest::RealProcessor real;
    auto& processor = real.processor;
    EXPECT_EQ (mapSelectedLayerParameterId ("selected_layer_time_control", 3, &processor), "length_4");
    // Setting the content parameter is enough to change the mapping; no audio has to be loaded.
    // From here the mode decides: 1 gives the impact start position, 0 the blur one.
    real.parameter ("layer_has_content_4").setValueNotifyingHost (1.0f);
    processor.getLayer (3)->setLayerMode (1);
    EXPECT_EQ (mapSelectedLayerParameterId ("selected_layer_time_control", 3, &processor), "impact_start_position_4");
    processor.getLayer (3)->setLayerMode (0);
    EXPECT_EQ (mapSelectedLayerParameterId ("selected_layer_time_control", 3, &processor), "blur_start_position_4");

    // refreshMappings hands that row's listeners the new description and value, and only that row.
    LayerSource source (&processor.getEditorSide().getParameterSource(), &processor);
    Recorder time, tune;
    source.addListener ("selected_layer_time_control", &time);
    source.addListener ("selected_coarse_tune", &tune);
    // The layer must count as empty before it is selected, so that row 0 begins at length_4 and
    // the later refresh has a change to find.
    real.parameter ("layer_has_content_4").setValueNotifyingHost (0.0f);
    ASSERT_TRUE (source.selectLayer (3));
    EXPECT_EQ (source.getMappedId (0), "length_4");
    // Selecting the layer has already sent events to both recorders; clearing them leaves only
    // what refreshMappings sends.
    time.events.clear();
    tune.events.clear();
    real.parameter ("layer_has_content_4").setValueNotifyingHost (1.0f);
    source.refreshMappings();
    EXPECT_EQ (source.getMappedId (0), "blur_start_position_4");
    EXPECT_EQ (time.count ("info selected_layer_time_control"), 1);
    EXPECT_EQ (time.count ("value selected_layer_time_control"), 1);
    EXPECT_TRUE (tune.events.isEmpty());
}

TEST (SelectedSources, WithoutASelectionReadsTakeTheFirstLayerAndNothingIsWritten)
{
    Inner inner;
    inner.values["coarse_tune_1"] = 0.7f;
    LayerSource source (&inner, nullptr);

    // With nothing selected, reads go through the clamped index and show layer 1, yet
    // resolveParameterId returns an empty string because no layer is really chosen.
    EXPECT_FLOAT_EQ (source.getValue ("selected_coarse_tune"), 0.7f);
    EXPECT_TRUE (source.hasParameter ("selected_coarse_tune"));
    EXPECT_EQ (source.resolveParameterId ("selected_coarse_tune"), "");
    inner.calls = 0;
    source.setValue ("selected_coarse_tune", 0.2f);
    source.beginGesture ("selected_coarse_tune");
    source.endGesture ("selected_coarse_tune");
    EXPECT_EQ (inner.calls, 0);
    EXPECT_FLOAT_EQ (inner.values["coarse_tune_1"], 0.7f);

    // Ids without a row fall back everywhere.
    EXPECT_EQ (source.getValue ("coarse_tune_1"), 0.0f);
    EXPECT_FALSE (source.hasParameter ("coarse_tune_1"));
    EXPECT_FALSE (source.getParameterInfo ("coarse_tune_1").has_value());

    // With a selection the write and the gesture reach the concrete parameter.
    source.selectLayer (4);
    inner.events.clear();
    source.beginGesture ("selected_fine_tune");
    source.setValue ("selected_fine_tune", 0.25f);
    source.endGesture ("selected_fine_tune");
    EXPECT_EQ (inner.events, juce::StringArray ({ "begin fine_tune_5", "set fine_tune_5", "end fine_tune_5" }));
    EXPECT_EQ (source.resolveParameterId ("selected_fine_tune"), "fine_tune_5");

    // An inner source that is gone: every forward takes its fallback.
    Inner gone;
    DelaySource delays (&gone);
    delays.selectDelay (1);
    // Resetting the token makes the source count as gone while the object itself still exists, so
    // its call counter can prove that nothing was forwarded.
    gone.token.reset();
    EXPECT_EQ (delays.getValue ("selected_delay_time_ms"), 0.0f);
    EXPECT_FALSE (delays.hasParameter ("selected_delay_time_ms"));
    EXPECT_EQ (delays.resolveParameterId ("selected_delay_time_ms"), "");
    gone.calls = 0;
    delays.setValue ("selected_delay_time_ms", 0.5f);
    EXPECT_EQ (gone.calls, 0);
}

TEST (SelectedSources, ListenersHearTheirRowOnlyWhileItMapsToTheChangedParameter)
{
    Inner inner;
    LayerSource source (&inner, nullptr);
    Recorder tune, other;

    // Added twice, kept once; removed once, gone.
    source.addListener ("selected_coarse_tune", &tune);
    source.addListener ("selected_coarse_tune", &tune);
    source.addListener ("not_a_row", &tune);
    source.addListener ("selected_coarse_tune", nullptr);
    // Row 3 is the coarse tune. The repeated listener, the unknown id and the null listener all
    // leave its count at one.
    EXPECT_EQ (source.getListenerCount (3), 1u);
    source.addListener ("selected_filter_cutoff", &other);

    inner.change ("coarse_tune_3", 0.4f);
    EXPECT_TRUE (tune.events.isEmpty()) << "no layer selected";

    source.selectLayer (2);
    // The selection itself reports the new layer's value, so the list is cleared before the change
    // under test.
    tune.events.clear();
    inner.change ("coarse_tune_3", 0.45f);
    EXPECT_EQ (tune.events, juce::StringArray ({ "value selected_coarse_tune 0.45" }));

    source.selectLayer (3);
    tune.events.clear();
    inner.change ("coarse_tune_3", 0.5f);
    EXPECT_TRUE (tune.events.isEmpty()) << "layer 4 shown";

    // Same layer again: nothing sent.
    tune.events.clear();
    other.events.clear();
    EXPECT_FALSE (source.selectLayer (3));
    EXPECT_TRUE (tune.events.isEmpty());

    source.removeListener ("selected_coarse_tune", &tune);
    source.selectLayer (1);
    EXPECT_TRUE (tune.events.isEmpty());
    EXPECT_EQ (other.count ("info selected_filter_cutoff"), 1);
    EXPECT_EQ (other.count ("value selected_filter_cutoff"), 1);
}

TEST (SelectedSources, ASelectionChangeDescribesOnlyRowsWhoseParameterChanged)
{
    // The time control of two empty layers maps to two lengths, every row changes; between
    // the same layer after refreshMappings nothing changes and nothing is described.
    surroundtest::RealProcessor real;
    LayerSource source (&real.processor.getEditorSide().getParameterSource(), &real.processor);
    std::array<Recorder, LayerSource::numRows> rows;
    for (size_t i = 0; i < rows.size(); ++i)
        source.addListener (LayerSource::genericIds()[i], &rows[i]);

    // Going from no selection to layer 1 announces every row once, although reads without a
    // selection already showed layer 1's values.
    source.selectLayer (0);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i].count ("info"), 1) << LayerSource::genericIds()[i];
        EXPECT_EQ (rows[i].count ("value"), 1) << LayerSource::genericIds()[i];
        rows[i].events.clear();
    }

    source.refreshMappings();
    for (auto& r : rows)
        EXPECT_TRUE (r.events.isEmpty());

    // The delay adapter sends values but no descriptions: all delays share their ranges.
    DelaySource delays (&real.processor.getEditorSide().getParameterSource());
    Recorder time;
    delays.addListener ("selected_delay_time_ms", &time);
    delays.selectDelay (2);
    EXPECT_EQ (time.count ("info"), 0);
    EXPECT_EQ (time.count ("value"), 1);
}

TEST (SelectedSources, DeselectingADelayDropsItsFifteenRegistrationsAndReportsDelayA)
{
    Inner inner;
    inner.values["delay_a_time_ms"] = 0.3f;
    inner.values["delay_c_time_ms"] = 0.9f;
    {
        DelaySource source (&inner);
        Recorder time;
        source.addListener ("selected_delay_time_ms", &time);

        ASSERT_TRUE (source.selectDelay (2));
        EXPECT_EQ (inner.registrations(), 15u);
        // Ids with an emptied listener list may remain in the map, so only lists that still hold a
        // listener are checked for the right delay.
        for (const auto& [id, list] : inner.listeners)
            if (! list.empty())
                EXPECT_TRUE (id.startsWith ("delay_c_")) << id;
        EXPECT_EQ (time.events, juce::StringArray ({ "value selected_delay_time_ms 0.9" }));

        time.events.clear();
        // Deselecting stops listening altogether, but the rows then read delay A, so the listener
        // is told 0.3 in place of 0.9. A second deselection changes nothing and returns false.
        ASSERT_TRUE (source.selectDelay (-1));
        EXPECT_EQ (inner.registrations(), 0u);
        EXPECT_EQ (time.events, juce::StringArray ({ "value selected_delay_time_ms 0.3" }));
        EXPECT_FALSE (source.selectDelay (-1));

        // Selecting again gives the destructor fifteen registrations to remove when the block
        // ends; without it the final count of zero would prove nothing.
        source.selectDelay (1);
        EXPECT_EQ (inner.registrations(), 15u);
    }
    EXPECT_EQ (inner.registrations(), 0u) << "the destructor leaves no registration";

    // The layer adapter registers for all seventeen rows of the layer it shows.
    LayerSource layers (&inner, nullptr);
    layers.selectLayer (6);
    EXPECT_EQ (inner.registrations(), 17u);
}
} // namespace selectedparametersourcestest
