/*
 * Checks how a modulation source turns a parameter's base value, the taps aimed at it and the
 * curve outputs routed to it into the value a control shows, and how a binder connects that source
 * to the dials and sliders of a widget tree. The first group of tests writes tap definitions, live
 * tap values and curve settings into a real processor, sets base values in a fake parameter source
 * and reads the result back. The second group binds widget trees and follows the registry's
 * consumer counts, ending with one display tick that carries a modulated value into a slider.
 */
#include "../editor/EditorTestSupport.h"
#include "../widgets/FakeParameterSource.h"
#include "../widgets/WidgetTestSupport.h"

#include "engine/ControlModulation.h"
#include "params/ModulationDestinationKeys.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/curves/CurveConfigSettings.h"
#include "ui/editor/DisplayConsumerRegistry.h"
#include "ui/vortane/ModulationDisplayBinder.h"
#include "ui/widgets/APVTSParameterSource.h"
#include "ui/widgets/DialWidget.h"
#include "ui/widgets/SliderWidget.h"
#include "ui/widgets/WidgetFactory.h"
#include "processor/ModulationHub.h"

#include <gtest/gtest.h>

namespace vortanemodulationsourcetest
{
/** A processor without taps and curve routes, a parameter source the test sets exactly, and
    the source over both. */
class ModulationSource : public testing::Test
{
protected:
    // Removes whatever taps and routes the processor starts with, so that only what a test adds
    // can contribute to a result.
    ModulationSource()
    {
        for (int u = 0; u < 9; ++u)
            processor.getModulationHub().getVortaneDefinitions()[u].clearTaps();
        initNeutralTapValues (processor.getModulationHub().getModulationTapValues());
        for (int c = 0; c < 9; ++c)
            processor.setCurveTrees (c, {}, {});
    }

    /** Unit u gets a tap on the id; its live value is set to `value`. */
    void addTap (int u, const juce::String& id, int mode, float depth, float value, int sourceSlot = 0)
    {
        auto& unit = processor.getModulationHub().getVortaneDefinitions()[u];
        ModulationTap tap (0.0f, depth, modulationDestinationKeyFromId (id, mode), mode);
        tap.sourceSlot = sourceSlot;
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on
        // without the tap. An empty key means the id and mode have no destination.
        ASSERT_FALSE (tap.destinationHandle.empty()) << id;
        ASSERT_TRUE (unit.addTap (tap));
        // Live values are stored per unit in the order of its taps, so the new tap's value belongs
        // at the last index, which is known only after the tap was added.
        processor.getModulationHub().getModulationTapValues()[u][unit.getNumTaps() - 1] = value;
    }

    /** Output k of curve c aimed at the id. */
    void route (int c, int k, const juce::String& id, int mode, float amount, int source, int extra = 0)
    {
        // Starts from the curve's present settings so that outputs routed earlier survive. The
        // input source belongs to the whole curve, so the latest call sets it for all of its
        // outputs.
        CurveConfigSettings config;
        if (auto existing = processor.getCurveConfigTree (c); existing.isValid())
            config = CurveConfigSettings::fromValueTree (existing);
        config.inputSource = source;
        config.outputs[k].outputParameterId = id;
        config.outputs[k].outputMode = mode;
        config.outputs[k].amount = amount;
        config.outputs[k].extraInputSource = extra;
        processor.setCurveTrees (c, {}, config.toValueTree());
    }

    // Fills the whole table with one value, so the curve gives y whatever its input is and
    // expected results need no interpolation.
    void uploadConstant (int curve, float y)
    {
        float samples[ControlCurveTable::numSamples];
        std::fill (std::begin (samples), std::end (samples), y);
        processor.uploadCurveTable (curve, samples);
    }

    editortest::ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
    testsupport::FakeParameterSource parameters;
    // Declared last because it takes addresses from the processor and the parameters. It gets a
    // pointer to the tap values, so values written later are seen without building a new source.
    VortaneModulationSource source { &processor.getModulationHub().getModulationTapValues()[0][0], &parameters, &processor };
};

TEST_F (ModulationSource, UnmodulatedValuesAndSpeedsPassThrough)
{
    parameters.values["level_1"] = 0.3712f;
    parameters.values["vortane_2_beats"] = 0.625f;
    parameters.values["vortane_2_time"] = 0.125f;

    // Compared exactly: without modulation the base value must not go through arithmetic that
    // could round it.
    EXPECT_EQ (source.getModulatedValue ("level_1"), 0.3712f);

    // The speed id stands for one of two parameters: with sync on it reads the beats value, with
    // sync off the time value.
    parameters.values["vortane_2_sync"] = 1.0f;
    EXPECT_NEAR (source.getModulatedValue ("vortane_2_speed"), 0.625f, 1.0e-6f);
    parameters.values["vortane_2_sync"] = 0.0f;
    EXPECT_NEAR (source.getModulatedValue ("vortane_2_speed"), 0.125f, 1.0e-6f);

    for (const auto* id : { "level_1", "vortane_2_speed", "filter_cutoff_3", "master_volume", "" })
        EXPECT_FALSE (source.hasModulation (id)) << id;
}

TEST_F (ModulationSource, ATapScalesOrOffsetsItsParameter)
{
    struct Case
    {
        const char* name;
        int mode;
        float depth, tapValue, base, expected;
    };

    // Mode 1 multiplies and mode 0 adds. An offset is 0 at a tap value of 0.5 and reaches plus or
    // minus the depth at 1 and 0: 0.8 + 0.5 = 1.3 is limited to 1, and 0.3 - 1 = -0.7 is limited
    // to 0.
    const Case cases[] = {
        { "multiply by 0.5", 1, 1.0f, 0.5f, 0.8f, 0.4f },
        { "offset at rest", 0, 1.0f, 0.5f, 0.8f, 0.8f },
        { "offset clamped from 1.3", 0, 0.5f, 1.0f, 0.8f, 1.0f },
        { "offset clamped below 0", 0, 1.0f, 0.0f, 0.3f, 0.0f },
    };

    for (const auto& c : cases)
    {
        // Only the first matching tap counts, so a tap left from the case before would hide the
        // new one.
        processor.getModulationHub().getVortaneDefinitions()[3].clearTaps();
        addTap (3, "filter_cutoff_2", c.mode, c.depth, c.tapValue);
        parameters.values["filter_cutoff_2"] = c.base;

        EXPECT_TRUE (source.hasModulation ("filter_cutoff_2")) << c.name;
        EXPECT_NEAR (source.getModulatedValue ("filter_cutoff_2"), c.expected, 1.0e-6f) << c.name;
    }
}

TEST_F (ModulationSource, OnlyTheFirstTapShowsAndLayerIdsFindTheirVoiceDestination)
{
    parameters.values["level_3"] = 0.8f;
    // Units are searched in order, so index 2 wins: 0.8 x 0.5 = 0.4. The other tap alone would
    // give 0.2, and both together 0.1.
    addTap (2, "voice_level", 1, 1.0f, 0.5f);
    addTap (4, "voice_level", 1, 1.0f, 0.25f);

    EXPECT_TRUE (source.hasModulation ("level_3"));
    EXPECT_NEAR (source.getModulatedValue ("level_3"), 0.4f, 1.0e-6f) << "unit 3's tap, not unit 5's";

    // Layers 1 to 8 count, and a leading zero is accepted.
    for (const auto* id : { "level_1", "level_8", "level_03" })
        EXPECT_TRUE (source.hasModulation (id)) << id;
    // Refused are numbers outside 1 to 8, a missing number, stray characters and the voice
    // destination's own name with a number added.
    for (const auto* id : { "level_9", "level_x", "level_0", "level_", "level_-1", "level_1x", "voice_level_3" })
        EXPECT_FALSE (source.hasModulation (id)) << id;

    // A tap on the id itself comes before the voice destination.
    addTap (0, "level_3", 0, 1.0f, 1.0f);
    // 0.8 + 1 is limited to 1; the voice tap would have given 0.4 again.
    EXPECT_NEAR (source.getModulatedValue ("level_3"), 1.0f, 1.0e-6f);
}

TEST_F (ModulationSource, ATapsCurveScalesItOnlyWhenPublished)
{
    parameters.values["filter_cutoff_1"] = 0.25f;
    // Source slots count from 1, so slot 1 is the curve at index 0 that is uploaded below.
    addTap (0, "filter_cutoff_1", 0, 1.0f, 1.0f, 1); // offset by up to +1, scaled by curve 1

    EXPECT_NEAR (source.getModulatedValue ("filter_cutoff_1"), 1.0f, 1.0e-6f) << "curve 1 not published: h = 1";

    uploadConstant (0, 0.25f);
    // The curve scales the offset before it is added: 0.25 + 1 x 0.25 = 0.5. Unscaled, the sum of
    // 1.25 was limited to 1.
    EXPECT_NEAR (source.getModulatedValue ("filter_cutoff_1"), 0.5f, 1.0e-6f);
}

TEST_F (ModulationSource, CurveOutputsCombineWithTheirModeAmountAndExtraInput)
{
    parameters.values["level_2"] = 0.5f;
    // 0 is the lowest pitch wheel position. It stays in force for the whole test and is used again
    // as the extra input at the end.
    processor.queueMidiMessage (juce::MidiMessage::pitchWheel (1, 0));

    route (1, 0, "level_2", 1, 1.0f, CurveInputSourceType::pitchBend);
    EXPECT_TRUE (source.hasModulation ("level_2"));
    EXPECT_NEAR (source.getModulatedValue ("level_2"), 0.0f, 1.0e-6f) << "bipolar input at its minimum";

    processor.queueMidiMessage (juce::MidiMessage::controllerEvent (1, 1, 127));
    // Routes the same output again, which replaces the multiplying route, so only one output is
    // active at a time.
    route (1, 0, "level_2", 0, 0.5f, CurveInputSourceType::modWheel);
    uploadConstant (1, 0.4f);
    EXPECT_NEAR (source.getModulatedValue ("level_2"), 0.7f, 1.0e-6f) << "0.5 + 0.5 x 0.4";

    processor.queueMidiMessage (juce::MidiMessage::controllerEvent (1, 7, 0));
    // Controllers are numbered upwards from firstController, so this picks controller 7, just set
    // to 0. The extra input multiplies the output, and the base value alone remains.
    route (1, 0, "level_2", 0, 0.5f, CurveInputSourceType::modWheel, CurveInputSourceType::firstController + 7);
    EXPECT_NEAR (source.getModulatedValue ("level_2"), 0.5f, 1.0e-6f) << "extra input at 0";

    route (1, 0, "level_2", 0, 0.5f, CurveInputSourceType::modWheel, CurveInputSourceType::pitchBend);
    // The wheel still reads -1 and turns the offset round: 0.5 - 0.5 x 0.4 = 0.3.
    EXPECT_NEAR (source.getModulatedValue ("level_2"), 0.3f, 1.0e-6f) << "bipolar extra input at -1";
}

TEST_F (ModulationSource, EveryOneOfTheThirtySixCurveOutputsCounts)
{
    parameters.values["level_4"] = 0.0f;
    processor.queueMidiMessage (juce::MidiMessage::controllerEvent (1, 1, 127));

    // Nine curves with four outputs of 0.025 add up to 0.9. Staying below 1 matters, because the
    // upper limit would otherwise hide a lost output.
    for (int c = 0; c < 9; ++c)
    {
        uploadConstant (c, 1.0f);
        for (int k = 0; k < 4; ++k)
            route (c, k, "level_4", 0, 0.025f, CurveInputSourceType::modWheel);
    }

    // Checks the routing before the sum, so a missing route can be told from wrong arithmetic.
    ASSERT_EQ (processor.getCurveSlotCountForIndex (parameterIndexFromId ("level_4")), 36);
    EXPECT_NEAR (source.getModulatedValue ("level_4"), 0.9f, 1.0e-5f);
}

TEST_F (ModulationSource, SpeedIdsFollowTheirTapsOnly)
{
    parameters.values["vortane_2_sync"] = 1.0f;
    parameters.values["vortane_2_beats"] = 0.5f;
    const auto key = modulationDestinationKeyFromId ("vortane_2_speed", 0);
    ASSERT_FALSE (key.empty());

    // The tap sits on the unit at index 6 but aims at the speed of vortane 2, so the owning unit
    // and the target differ.
    processor.getModulationHub().getVortaneDefinitions()[6].addTap (ModulationTap (0.0f, 1.0f, key, 0));
    processor.getModulationHub().getModulationTapValues()[6][0] = 0.5f;
    EXPECT_TRUE (source.hasModulation ("vortane_2_speed"));
    EXPECT_FALSE (source.hasModulation ("vortane_3_speed"));
    EXPECT_NEAR (source.getModulatedValue ("vortane_2_speed"), 0.5f, 1.0e-5f) << "a tap at rest";

    processor.getModulationHub().getModulationTapValues()[6][0] = 0.0f;
    // The expected value is worked out in the rate's own range, 0.125 to 128: the base 0.5 becomes
    // 64.0625, is modulated there and is then mapped back to 0 to 1. A plain offset would have
    // fallen to 0 instead.
    const auto plain = 0.125f + (128.0f - 0.125f) * 0.5f;
    const auto expected = (modulateSkewedRateValue (plain, 0.0f, 1.0f, true) - 0.125f) / (128.0f - 0.125f);
    EXPECT_NEAR (source.getModulatedValue ("vortane_2_speed"), expected, 1.0e-5f);
    EXPECT_GT (source.getModulatedValue ("vortane_2_speed"), 0.5f) << "a low tap lengthens the cycle";
}

TEST_F (ModulationSource, MissingPiecesGiveNeutralAnswers)
{
    parameters.values["level_1"] = 0.6f;
    // Multiplying by a tap value of 0 would give 0, so each 0.6 below shows that the tap was left
    // out.
    addTap (0, "level_1", 1, 1.0f, 0.0f);

    // Without parameters there is no base value to start from, and the answer is 0.
    VortaneModulationSource noParameters (&processor.getModulationHub().getModulationTapValues()[0][0], nullptr, &processor);
    EXPECT_EQ (noParameters.getModulatedValue ("level_1"), 0.0f);

    // Without a processor the tap definitions cannot be reached, so the base value passes through
    // and inputs read 0.
    VortaneModulationSource noProcessor (&processor.getModulationHub().getModulationTapValues()[0][0], &parameters, nullptr);
    EXPECT_EQ (noProcessor.getModulatedValue ("level_1"), 0.6f);
    EXPECT_FALSE (noProcessor.hasModulation ("level_1"));
    EXPECT_EQ (noProcessor.inputSourceValue (CurveInputSourceType::note), 0.0f);

    VortaneModulationSource noTaps (nullptr, &parameters, &processor);
    EXPECT_EQ (noTaps.getModulatedValue ("level_1"), 0.6f) << "taps skipped without their values";

    // No note has been played yet, so these are the resting values: note 60 and half velocity. A
    // source number that is not known reads 0.
    EXPECT_NEAR (source.inputSourceValue (CurveInputSourceType::note), 60.0f / 127.0f, 1.0e-7f);
    EXPECT_EQ (source.inputSourceValue (CurveInputSourceType::velocityNoteOn), 0.5f);
    EXPECT_EQ (source.inputSourceValue (99), 0.0f);
}

//==============================================================================
/** A tree of a box holding a dial, a slider and a box with another slider, plus a dial
    inside a plain component, which binding passes over. */
class Binder : public testing::Test
{
protected:
    Binder()
    {
        registerBuiltinWidgetTypes();
        root = WidgetFactory::create (testsupport::yamlTree (R"(
template: box
components:
  default:
    - {template: dial, id: d1}
    - {template: slider, id: s1}
    - template: box
      id: inner
      components:
        default:
          - {template: slider, id: s2}
)"),
                                      *resolver, templates, {});
        // The dial's parent is a plain component rather than a widget, which places it inside the
        // tree on screen but outside the chain of widgets that binding follows.
        plain.addAndMakeVisible (*hiddenDial);
        root->addAndMakeVisible (plain);
    }

    ~Binder() override { plain.removeChildComponent (hiddenDial.get()); }

    // The resolver and the templates are declared before the widgets that are created with them,
    // so they also outlive those widgets.
    std::unique_ptr<PropertyResolver> resolver = testsupport::makeWidgetResolver();
    TemplateRegistry templates;
    editortest::ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
    DisplayConsumerRegistry& registry = processor.getEditorSide().getDisplayConsumerRegistry();
    std::unique_ptr<Widget> root;
    juce::Component plain;
    std::unique_ptr<Widget> hiddenDial =
        WidgetFactory::create (testsupport::yamlTree ("{template: dial, id: hidden}"), *resolver, templates, {});
};

TEST_F (Binder, BindsEveryControlOnceAndUnbindsBeforeARebuild)
{
    using Kind = DisplayConsumerRegistry::Kind;
    // The registry may already hold consumers, so later totals are compared with this count
    // instead of 0.
    const auto before = registry.getNumConsumers();

    {
        // The inner scope destroys the binder before the last check, which then shows that its
        // destructor leaves no consumer behind.
        ModulationDisplayBinder binder (processor);
        EXPECT_EQ (binder.getSource(), nullptr);
        binder.bindTree (nullptr);
        EXPECT_EQ (binder.getSource(), nullptr);

        binder.bindTree (root.get());
        // Binding the same tree twice must not register a control twice; the counts below stay at
        // one dial and two sliders, one of them in the inner box.
        binder.bindTree (root.get());
        ASSERT_NE (binder.getSource(), nullptr);
        EXPECT_EQ (binder.getNumBoundDials(), 1u);
        EXPECT_EQ (binder.getNumBoundSliders(), 2u);
        EXPECT_EQ (registry.getNumConsumers (Kind::dial), 1u);
        EXPECT_EQ (registry.getNumConsumers (Kind::slider), 2u);
        EXPECT_FALSE (binder.isBound (hiddenDial.get())) << "not reached through widgets";

        std::vector<Widget*> controls;
        // The cast drops the plain component, leaving the box's own widgets in template order, so
        // the first one is the dial.
        for (auto* c : root->getChildren())
            if (auto* w = dynamic_cast<Widget*> (c); w != nullptr && w != root.get())
                controls.push_back (w);
        auto* dial = dynamic_cast<DialWidget*> (controls[0]);
        ASSERT_NE (dial, nullptr);
        EXPECT_EQ (dial->getModulationSource(), binder.getSource());

        auto* source = binder.getSource();
        // Unbinding comes before the tree is deleted, while the controls still exist and can have
        // their source taken away.
        binder.unbindAll();
        EXPECT_EQ (registry.getNumConsumers(), before);
        EXPECT_EQ (dial->getModulationSource(), nullptr);
        EXPECT_EQ (binder.getSource(), source) << "the source stays for the next tree";

        // The rebuild: the old tree goes, a new one is bound.
        root.reset();
        auto rebuilt = WidgetFactory::create (testsupport::yamlTree ("{template: slider, id: s3}"), *resolver, templates, {});
        binder.bindTree (rebuilt.get());
        EXPECT_EQ (binder.getNumBoundSliders(), 1u);
        EXPECT_EQ (registry.getNumConsumers (Kind::slider), 1u);

        // Deleted before the binder: only its key reaches the registry.
        rebuilt.reset();
    }

    EXPECT_EQ (registry.getNumConsumers(), before);
}

TEST_F (Binder, ABoundSliderShowsTheModulatedValueOnADirtyFrame)
{
    // Clears the unit taps first, since an earlier one aimed at the same level would be shown
    // instead.
    for (int u = 0; u < 9; ++u)
        processor.getModulationHub().getVortaneDefinitions()[u].clearTaps();
    ModulationTap tap (0.0f, 1.0f, modulationDestinationKeyFromId ("level_5", 1), 1);
    processor.getModulationHub().getVortaneDefinitions()[1].addTap (tap);
    processor.getModulationHub().getModulationTapValues()[1][0] = 0.5f;
    processor.getEditorSide().getParameterSource().setValue ("level_5", 0.8f);

    auto slider = WidgetFactory::create (testsupport::yamlTree ("{template: slider, id: lv}"), *resolver,
                                         templates, {});
    auto* asSlider = dynamic_cast<SliderWidget*> (slider.get());
    ASSERT_NE (asSlider, nullptr);
    // The parameter has to be bound before the binder runs, because the slider's live value id,
    // checked below, comes from it.
    asSlider->bindParameter (&processor.getEditorSide().getParameterSource(), "level_5");
    asSlider->setVisible (true);

    // JUCE counts a component as showing only when it and its parents are visible and the topmost
    // one is on the desktop, hence a real window.
    juce::Component window;
    window.setSize (200, 200);
    window.addAndMakeVisible (*asSlider);
    window.addToDesktop (0);
    window.setVisible (true);

    ModulationDisplayBinder binder (processor);
    binder.bindTree (slider.get());
    ASSERT_EQ (asSlider->getLiveValueParameterId(), "level_5");

    const auto expected = binder.getSource()->getModulatedValue ("level_5");
    // Reads the base value back instead of assuming 0.8, so any rounding by the real parameter
    // does not matter.
    EXPECT_NEAR (expected, processor.getEditorSide().getParameterSource().getValue ("level_5") * 0.5f, 1.0e-6f);

    for (int frame = 0; frame < 2; ++frame)
    {
        // The flag is set again before each tick, so both frames start with changed levels.
        processor.getDisplayFields().levelsChanged.store (true);
        registry.getKernel().tick();
    }
    EXPECT_NEAR (asSlider->getLiveValue(), expected, 1.0e-6f);

    // The slider is released while it and the window still exist.
    binder.unbindAll();
    window.removeFromDesktop();
}
} // namespace vortanemodulationsourcetest
