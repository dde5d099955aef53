/*
 * Tests how a processor saves its whole state into a chunk of numbered sections and restores it.
 * Most tests change instance a, take its state, restore it into b and compare values, sound or the
 * chunk b writes in turn. Others feed b damaged or partial chunks, or restore from a second
 * thread, where parameters are applied at once and listeners hear of it once the message thread
 * runs. The last ones cover the preset loaded at construction and the reset that comes before a
 * chunk's contents.
 */
#include "processor/CorvaneAudioProcessor.h"
#include "processor/MidiInputs.h"
#include "params/ParameterIdMigrations.h"
#include "support/MessagePump.h"
#include "support/TestSupport.h"
#include "StateChunkLayout.h"
#include "engine/BlurLayerTesting.h"

#include "common/StartupSettings.h"
#include "persistence/PresetDirectory.h"
#include "persistence/StateSections.h"
#include "processor/PresetFileIO.h"
#include "processor/PersistedParameters.h"
#include "processor/ModulationHub.h"
#include "processor/ProcessorStateStore.h"
#include "processor/OutputBusLayout.h"
#include "processor/SurroundScene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using testsupport::buildChunk;
using testsupport::parseChunk;

// The value in the parameter's own units, not the host's 0 to 1. The id must exist, as the pointer
// is used unchecked.
float plain (CorvaneAudioProcessor& p, const char* id)
{
    auto* parameter = p.getParameters().getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

void setPlain (CorvaneAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.getParameters().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::MemoryBlock stateOf (CorvaneAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Uses the host's entry point on the calling thread, so a test chooses the thread by where it
// calls this.
void restore (CorvaneAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

int countParams (const juce::MemoryBlock& sectionBody)
{
    return xmlBytesToTree (sectionBody).getNumChildren();
}

class StateRestore : public ::testing::Test
{
protected:
    StateRestore()
    {
        // The key reader is replaced so that a Shift key held on the real keyboard cannot bypass a
        // restore. The play setting goes off so that no test note sounds unless a test asks for
        // one.
        for (auto* p : { &a, &b })
        {
            p->getStateStore().setShiftKeyReader ([this] { return shiftHeld; });
            p->setToolbarPlayEnabled (false);
        }

        // Only b counts, since the tests restore into b and use a as the source.
        b.addStateRestoredListener ([this] { ++restoredNotifications; });
    }

    // One test sets this process-wide type to standalone; later tests must construct plug-ins
    // again.
    ~StateRestore() override { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }

    testsupport::ScopedUserDataFolder home;
    bool shiftHeld = false;
    CorvaneAudioProcessor a, b;
    int restoredNotifications = 0;
};
} // namespace

TEST_F (StateRestore, FreshChunkMatchesTheGoldenLayout)
{
    const auto block = stateOf (a);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    // The header is 41 bytes: 36 characters of format id, a NUL at 36 and a four-byte version from
    // 37. Twelve bytes of section header follow, with the id at 41 and the version at 45, so the
    // first body starts at 53.
    ASSERT_GT (block.getSize(), 53u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 36), "82df2ebb-c435-4f7e-bb80-893857636670");
    EXPECT_EQ (bytes[36], 0);
    // 0x67 is 103, low byte first, so the next three bytes are zero.
    EXPECT_EQ (bytes[37], 0x67);
    EXPECT_EQ (bytes[38] | bytes[39] | bytes[40], 0);
    EXPECT_EQ (bytes[41], 1);  // first section id
    EXPECT_EQ (bytes[45], 1);  // its version

    const auto chunk = parseChunk (block);
    ASSERT_TRUE (chunk.ok);
    EXPECT_EQ (chunk.version, 103);
    EXPECT_EQ (chunk.ids(), (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8 }));

    // Section 2 is at version 2, the others at 1.
    for (const auto& s : chunk.sections)
        EXPECT_EQ (s.version, s.id == 2 ? 2 : 1) << s.id;

    const auto params = xmlBytesToTree (chunk.find (1)->body);
    EXPECT_TRUE (params.hasType ("PersistedParameters"));
    EXPECT_EQ ((int) params["schemaGeneration"], 103);
    EXPECT_EQ (params.getNumChildren(), a.getParameters().processor.getParameters().size());

    EXPECT_TRUE (xmlBytesToTree (chunk.find (3)->body).hasType ("VortaneDefinitions"));
    EXPECT_EQ (xmlBytesToTree (chunk.find (3)->body).getNumChildren(), 9);

    const auto curves = xmlBytesToTree (chunk.find (4)->body);
    EXPECT_TRUE (curves.hasType ("ControlCurves"));
    EXPECT_EQ (curves.getNumChildren(), 9);

    const auto& layout = chunk.find (5)->body;
    // Three four-byte integers. The last is the user's override width, and 0 means there is none.
    ASSERT_EQ (layout.getSize(), 12u);
    juce::MemoryInputStream layoutIn (layout, false);
    EXPECT_EQ (layoutIn.readInt(), 2);
    EXPECT_EQ (layoutIn.readInt(), 1);
    EXPECT_EQ (layoutIn.readInt(), 0);

    EXPECT_TRUE (xmlBytesToTree (chunk.find (6)->body).hasType ("root"));

    const auto panner = xmlBytesToTree (chunk.find (7)->body);
    EXPECT_TRUE (panner.hasType ("SurroundPannerState"));
    EXPECT_FALSE (panner.getChildWithName ("Input").isValid());

    const auto& phases = chunk.find (8)->body;
    // A count of 9 and nine floats: 4 + 9 * 4 = 40 bytes.
    ASSERT_EQ (phases.getSize(), 40u);
    EXPECT_EQ (juce::MemoryInputStream (phases, false).readInt(), 9);

    // Every tree section's text ends in exactly one NUL.
    for (int id : { 1, 3, 4, 6, 7 })
    {
        const auto& body = chunk.find (id)->body;
        EXPECT_EQ (static_cast<const char*> (body.getData())[body.getSize() - 1], 0) << id;
        EXPECT_EQ (std::memchr (body.getData(), 0, body.getSize() - 1), nullptr) << id;
    }
}

TEST_F (StateRestore, PresetReferenceAndPresetSavingDecideSectionNineAndTheGlobals)
{
    // The literal is split because a hex escape takes in every hex digit after it, and the "a" of
    // "ance" is one.
    a.setCurrentPreset (juce::String (juce::CharPointer_UTF8 ("S\xc3\xa9" "ance")), {}, true);

    const auto host = parseChunk (stateOf (a));
    ASSERT_NE (host.find (9), nullptr);
    EXPECT_EQ (host.ids().back(), 9);

    // The flag stays set until it is cleared, so it surrounds just the one save.
    a.getStateStore().setSavingPreset (true);
    const auto preset = parseChunk (stateOf (a));
    a.getStateStore().setSavingPreset (false);

    EXPECT_EQ (preset.find (9), nullptr);
    // A preset leaves out the ten global parameters, and the loop below confirms that none of them
    // slipped in under its id.
    EXPECT_EQ (countParams (host.find (1)->body) - countParams (preset.find (1)->body), 10);

    for (const auto& [id, value] : readPersistedParameters (xmlBytesToTree (preset.find (1)->body)))
        EXPECT_FALSE (isGlobalParameterId (id)) << id;

    a.setCurrentPreset ({}, {}, false);
    EXPECT_EQ (parseChunk (stateOf (a)).find (9), nullptr);
}

TEST_F (StateRestore, HeldStateIsReturnedExactlyUnlessAPresetIsBeingSaved)
{
    int saveCalls = 0;
    a.addStateSaveListener ([&] { ++saveCalls; });

    const juce::MemoryBlock held ("held editing state", 18);
    a.getStateStore().setHeldState (held);

    // Filled beforehand to show that held state replaces the block's contents, whereas a normal
    // save appends to them.
    juce::MemoryBlock dest ("0123456789", 10);
    a.getStateInformation (dest);
    EXPECT_EQ (dest, held);

    // A preset save writes the live state even while held state is set.
    a.getStateStore().setSavingPreset (true);
    EXPECT_TRUE (parseChunk (stateOf (a)).ok);
    a.getStateStore().setSavingPreset (false);

    a.getStateStore().clearHeldState();
    EXPECT_TRUE (parseChunk (stateOf (a)).ok);
    // Three saves, three calls: listeners are told even when the held bytes are returned.
    EXPECT_EQ (saveCalls, 3);
}

TEST_F (StateRestore, WritingAppendsToBytesAlreadyInTheBlock)
{
    juce::MemoryBlock dest ("0123456789", 10);
    a.getStateInformation (dest);

    ASSERT_GT (dest.getSize(), 10u);
    EXPECT_EQ (std::memcmp (dest.getData(), "0123456789", 10), 0);
    // The chunk starts after the ten existing bytes and parses by itself from there.
    EXPECT_TRUE (parseChunk (static_cast<const char*> (dest.getData()) + 10, dest.getSize() - 10).ok);
}

TEST_F (StateRestore, RoundTripReproducesTheWholeState)
{
    // The values touch different sections: parameters here, then a control curve, a vortane
    // definition, the output width and the preset reference.
    setPlain (a, "level_1", 42.0f);
    setPlain (a, "coarse_tune_3", -7.0f);
    setPlain (a, "delay_a_time_ms", 333.0f);
    setPlain (a, "spk_en_8_10", 0.0f);
    setPlain (a, "ch_pan_z_2_11", 0.25f);
    setPlain (a, "master_transpose", 5.0f);

    juce::ValueTree editor ("CurveEditor");
    editor.setProperty ("marker", "curve 4", nullptr);
    a.setCurveTrees (4, editor, juce::ValueTree ("CurveConfig"));
    a.getModulationHub().getVortaneDefinitions()[3].beats = 6.0f;
    a.getOutputBusLayout().setUserOutputLayoutBusWidth (6);
    a.setCurrentPreset ("Dusk", {}, true);

    const auto saved = stateOf (a);
    restore (b, saved);

    for (auto* parameter : a.getParameters().processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        // Compared exactly, not within a tolerance, so nothing may be lost on the way through the
        // text form.
        EXPECT_EQ (b.getParameters().getParameter (ranged->paramID)->getValue(), ranged->getValue()) << ranged->paramID;
    }

    EXPECT_EQ (b.getCurveEditorTree (4)["marker"].toString(), "curve 4");
    EXPECT_EQ (b.getModulationHub().getVortaneDefinitions()[3].beats, 6.0f);
    EXPECT_EQ (b.getOutputBusLayout().getUserOutputLayout().busChannelCount, 6);
    EXPECT_EQ (b.getStateStore().getCurrentPreset().name, "Dusk");
    EXPECT_TRUE (b.getStateStore().getCurrentPreset().modified);
    EXPECT_EQ (restoredNotifications, 1);

    // The restored instrument writes the very same chunk.
    EXPECT_EQ (stateOf (b), saved);
}

TEST_F (StateRestore, BypassRules)
{
    setPlain (a, "level_2", 10.0f);
    const auto saved = stateOf (a);
    const auto before = plain (b, "level_2");
    b.setCleanStartPresetFile (home.get().getChildFile ("clean.cvp"));

    shiftHeld = true;
    restore (b, saved);
    // A bypassed restore does not even reset: the value, the clean-start file and the notification
    // count all stay as they were.
    EXPECT_NEAR (plain (b, "level_2"), before, 1.0e-3f);
    EXPECT_EQ (b.getCleanStartPresetFile(), home.get().getChildFile ("clean.cvp"));
    EXPECT_EQ (restoredNotifications, 0);

    // A preset load is never bypassed.
    b.getStateStore().setLoadingPreset (true);
    restore (b, saved);
    b.getStateStore().setLoadingPreset (false);
    EXPECT_NEAR (plain (b, "level_2"), 10.0f, 1.0e-3f);
    EXPECT_EQ (b.getCleanStartPresetFile(), juce::File());
    EXPECT_EQ (restoredNotifications, 1);
}

TEST_F (StateRestore, NoRestoreStartupFlagBypassesOnlyTheStandaloneProgram)
{
    setPlain (a, "level_2", 10.0f);
    const auto saved = stateOf (a);
    // Process-wide, so it is reset at the end of the test.
    startup::setStartupNoRestore (true);

    restore (b, saved); // a plug-in has no start-up flag
    EXPECT_NEAR (plain (b, "level_2"), 10.0f, 1.0e-3f);

    // The wrapper type is fixed during construction, so this must come before the instance is
    // made.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    CorvaneAudioProcessor standalone;
    ASSERT_EQ (standalone.wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    // The fixture replaced the key reader for a and b only.
    standalone.getStateStore().setShiftKeyReader ([] { return false; });
    const auto defaults = plain (standalone, "level_2");

    restore (standalone, saved);
    EXPECT_NEAR (plain (standalone, "level_2"), defaults, 1.0e-3f);

    standalone.getStateStore().setLoadingPreset (true);
    restore (standalone, saved);
    standalone.getStateStore().setLoadingPreset (false);
    EXPECT_NEAR (plain (standalone, "level_2"), 10.0f, 1.0e-3f);

    startup::resetStartupSettings();
}

TEST_F (StateRestore, UnusableChunksChangeNothing)
{
    setPlain (b, "level_3", 12.0f);
    b.setCleanStartPresetFile (home.get().getChildFile ("clean.cvp"));

    juce::MemoryOutputStream foreign;
    foreign.writeString ("2e2ca8a3-10cd-4af0-acc7-c369412f8eb8");
    foreign.writeInt (103);

    // No data, a fragment of the id, another format's id, and the right id without its closing NUL
    // and version. All of them fail at the header, before the reset, so b keeps its state.
    for (const auto& bad : { juce::MemoryBlock(), juce::MemoryBlock ("82d", 3), foreign.getMemoryBlock(),
                             juce::MemoryBlock (statechunk::formatId, 36) })
        restore (b, bad);

    // A null pointer is refused whatever size comes with it.
    b.setStateInformation (nullptr, 100);
    EXPECT_NEAR (plain (b, "level_3"), 12.0f, 1.0e-3f);
    EXPECT_EQ (b.getCleanStartPresetFile(), home.get().getChildFile ("clean.cvp"));
    EXPECT_EQ (restoredNotifications, 0);
}

TEST_F (StateRestore, PartialChunksRestoreWhatTheyHoldAndStillAnnounceIt)
{
    setPlain (a, "level_4", 33.0f);
    const auto full = parseChunk (stateOf (a));

    // Sections 1 and 2 only.
    restore (b, buildChunk ({ { 1, 1, full.find (1)->body }, { 2, 2, full.find (2)->body } }));
    EXPECT_NEAR (plain (b, "level_4"), 33.0f, 1.0e-3f);
    EXPECT_EQ (restoredNotifications, 1);

    // Cut inside the last section header: what came before stays applied, and the editor is
    // told, with one error line in the log.
    setPlain (a, "level_4", 44.0f);
    const auto cut = buildChunk ({ { 1, 1, parseChunk (stateOf (a)).find (1)->body } });
    juce::MemoryBlock truncated (cut);
    // Six of the twelve header bytes: id 5 and half of the version. The length is passed because
    // the bytes contain NULs.
    truncated.append ("\x05\x00\x00\x00\x01\x00", 6);

    testsupport::StderrCapture capture;
    restore (b, truncated);
    const auto log = capture.finish();

    EXPECT_NEAR (plain (b, "level_4"), 44.0f, 1.0e-3f);
    EXPECT_EQ (restoredNotifications, 2);
    EXPECT_NE (log.find ("[State] ERROR: State chunk malformed"), std::string::npos) << log;
}

TEST_F (StateRestore, ControlCurveChildrenAreTakenByPosition)
{
    juce::ValueTree curves ("ControlCurves");
    // Indices out of order and an unfamiliar child name: both are ignored, and the first child
    // goes to curve 0 although it says 7.
    for (int i : { 7, 3, 0 })
    {
        juce::ValueTree curve ("Whatever");
        curve.setProperty ("index", i, nullptr);
        juce::ValueTree editor ("CurveEditor");
        editor.setProperty ("from", i, nullptr);
        curve.appendChild (editor, nullptr);
        curves.appendChild (curve, nullptr);
    }

    restore (b, buildChunk ({ { 4, 1, treeToXmlBytes (curves) } }));

    EXPECT_EQ ((int) b.getCurveEditorTree (0)["from"], 7);
    EXPECT_EQ ((int) b.getCurveEditorTree (1)["from"], 3);
    EXPECT_EQ ((int) b.getCurveEditorTree (2)["from"], 0);
    // These children hold no config tree, so curve 0 ends up with an invalid one.
    EXPECT_FALSE (b.getCurveConfigTree (0).isValid());
}

TEST_F (StateRestore, OutputLayoutSectionSetsOnlyTheOverrideWidth)
{
    // Two integers without the third, the override width, so the width stays 0.
    juce::MemoryOutputStream eight;
    eight.writeInt (12);
    eight.writeInt (26);
    restore (b, buildChunk ({ { 5, 1, eight.getMemoryBlock() } }));
    EXPECT_EQ (b.getOutputBusLayout().getUserOutputLayout().busChannelCount, 0);

    restore (b, buildChunk ({ { 5, 1, statesections::writeOutputLayoutBody (12, 26, 12) } }));
    EXPECT_EQ (b.getOutputBusLayout().getUserOutputLayout().busChannelCount, 12);
    EXPECT_FALSE (b.getOutputBusLayout().getUserOutputLayout().active);
}

TEST_F (StateRestore, VortanePhasesReachTheAudioThreadClamped)
{
    juce::MemoryOutputStream body;
    body.writeInt (4);
    // The phases are held between 0 and two pi, so 7 becomes two pi and -1 becomes 0.
    for (float v : { 1.0f, 7.0f, -1.0f, 3.0f })
        body.writeFloat (v);

    b.getModulationHub().getVortaneGlobalPhases()[5].phase = 2.5f; // running before the restore
    restore (b, buildChunk ({ { 8, 1, body.getMemoryBlock() } }));
    EXPECT_TRUE (b.getStateStore().areVortanePhasesPending());

    // Plays the part of the audio thread, which takes the phases over later. Until then they are
    // marked as pending.
    b.getStateStore().takePendingVortanePhases();
    EXPECT_FALSE (b.getStateStore().areVortanePhasesPending());

    const float expected[] = { 1.0f, juce::MathConstants<float>::twoPi, 0.0f, 3.0f };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (b.getModulationHub().getVortaneGlobalPhases()[i].phase, expected[i]) << i;

    // The other five take the pending phases as the reset left them.
    for (int i = 4; i < 9; ++i)
        EXPECT_EQ (b.getModulationHub().getVortaneGlobalPhases()[i].phase, 0.0f) << i;
}

TEST_F (StateRestore, CurrentPresetFileIsKeptOnlyInsideThePresetLibrary)
{
    const auto library = b.getStateStore().getPresetLibraryFolder();
    const auto name = juce::String (juce::CharPointer_UTF8 ("\xe5\xa4\x9c\xe6\x98\x8e\xe3\x81\x91"));

    struct Case
    {
        juce::String file;
        bool kept;
    };
    // A file is kept if it is an absolute path inside the library folder. The third case starts
    // with that folder's path but climbs out of it. A rejected path empties the file and leaves
    // the name and the reference itself in place.
    const Case cases[] = {
        { library.getChildFile ("Plugin Presets/Mine.cvp").getFullPathName(), true },
        { "/etc/passwd", false },
        { library.getFullPathName() + "/../../outside.cvp", false },
        { "relative/path.cvp", false },
        { "", false },
    };

    for (const auto& c : cases)
    {
        restore (b, buildChunk ({ { 9, 1, statesections::writeCurrentPresetBody ({ name, c.file, false }) } }));
        const auto reference = b.getStateStore().getCurrentPreset();
        EXPECT_EQ (reference.name, name);
        EXPECT_TRUE (reference.hasReference);
        EXPECT_EQ (reference.file.getFullPathName(), c.kept ? c.file : juce::String()) << c.file;
    }
}

TEST_F (StateRestore, RestoreRunsSuspendedAndItsHooksInOrder)
{
    std::vector<juce::String> steps;
    bool suspendedDuringReset = false;

    CorvaneAudioProcessor::StateRestoreSteps hooks;
    // Replaces the processor's own reset, so this hook has to forget the toolbar play itself for
    // the rest of the restore to meet the usual situation.
    hooks.resetToCleanState = [&]
    {
        suspendedDuringReset = b.isSuspended();
        steps.push_back ("reset");
        b.getMidiInputs().forgetToolbarPlay(); // as the restore's reset does, keeping the Play setting
    };
    hooks.refreshVoiceLayerFlags = [&] (int layer) { steps.push_back ("flags " + juce::String (layer)); };
    hooks.restoreMidiLearn = [&] (const juce::ValueTree& root) { steps.push_back ("midi " + root.getType().toString()); };
    b.getStateStore().setStateRestoreSteps (hooks);
    b.addStateRestoredListener ([&] { steps.push_back ("restored"); });

    b.setToolbarPlayEnabled (true);
    restore (b, stateOf (a));

    EXPECT_TRUE (suspendedDuringReset);
    EXPECT_FALSE (b.isSuspended());
    // The restored notification comes last, so listeners see a state with the MIDI bindings
    // already handed over.
    EXPECT_EQ (steps, (std::vector<juce::String> { "reset", "flags -1", "midi root", "restored" }));
    // The reset drops the sounding note but not the user's setting, and the restore starts the
    // note again from that setting.
    EXPECT_TRUE (b.getToolbarPlayEnabled());
    EXPECT_TRUE (b.getMidiInputs().isToolbarPlayActive());
}

TEST_F (StateRestore, OffTheMessageThreadTheMessageThreadStepsArePostedInOrder)
{
    setPlain (a, "level_5", 21.0f);
    const auto saved = stateOf (a);

    std::thread host ([&] { restore (b, saved); });
    host.join();

    // Parameters are in place at once; the listeners hear of it on the message thread.
    EXPECT_NEAR (plain (b, "level_5"), 21.0f, 1.0e-3f);
    // Nothing has pumped messages yet, so the posted steps are still waiting although the host
    // thread has finished.
    EXPECT_EQ (restoredNotifications, 0);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return restoredNotifications == 1; }, 2000));
}

TEST_F (StateRestore, PannerSceneAndZOrderTravelWithTheState)
{
    a.prepareToPlay (48000.0, 256);
    auto* panner = a.getSurroundScene().getPanner();
    ASSERT_NE (panner, nullptr);

    auto& scene = a.getSurroundScene().getScene();
    // Eight layers followed by four delays, so input 9 is the delay with key 1.
    panner->setActiveInputCount (scene, 12);
    // Fractions that binary floats hold exactly, so they can be compared without a tolerance after
    // passing through text.
    panner->setInputPosition (scene, 2, 0.25f, -0.5f, 0.125f);
    panner->setInputEnabled (scene, 9, false);
    // The edits are committed before the state is taken.
    panner->commitInputs (scene);

    juce::ValueTree item ("Item");
    item.setProperty ("key", "layer 3", nullptr);
    a.getSurroundScene().getZOrderTree().appendChild (item, nullptr);

    const auto saved = stateOf (a);
    const auto written = xmlBytesToTree (parseChunk (saved).find (7)->body);
    EXPECT_EQ (written.getNumChildren(), 13); // twelve inputs and the z-order
    EXPECT_EQ (written.getChild (9)["kind"].toString(), "delay");
    EXPECT_EQ ((int) written.getChild (9)["key"], 1);
    EXPECT_EQ ((int) written.getChild (9)["enabled"], 0);
    EXPECT_EQ ((double) written.getChild (2)["y"], -0.5);

    // Restored before the engine exists, placed when it is prepared.
    restore (b, saved);
    b.prepareToPlay (48000.0, 256);
    ASSERT_NE (b.getSurroundScene().getPanner(), nullptr);

    const auto& liveA = a.getSurroundScene().getPanner()->getLiveInputs (a.getSurroundScene().getScene());
    const auto& liveB = b.getSurroundScene().getPanner()->getLiveInputs (b.getSurroundScene().getScene());
    EXPECT_EQ (liveB.activeInputCount, liveA.activeInputCount);

    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (liveB.inputs[i].x, liveA.inputs[i].x) << i;
        EXPECT_EQ (liveB.inputs[i].y, liveA.inputs[i].y) << i;
        EXPECT_EQ (liveB.inputs[i].z, liveA.inputs[i].z) << i;
        EXPECT_EQ (liveB.inputs[i].enabled, liveA.inputs[i].enabled) << i;
        EXPECT_TRUE (liveB.identities[i] == liveA.identities[i]) << i;
    }

    EXPECT_EQ (b.getSurroundScene().getZOrderTree().getNumChildren(), 1);
    EXPECT_EQ (b.getSurroundScene().getZOrderTree().getChild (0)["key"].toString(), "layer 3");
    // Covers what the comparisons above do not name: b writes the same bytes as a.
    EXPECT_EQ (stateOf (b), saved);

    a.releaseResources();
    b.releaseResources();
}

TEST_F (StateRestore, LayerMaterialTravelsWithTheState)
{
    a.prepareToPlay (48000.0, 256);
    b.prepareToPlay (48000.0, 256);

    auto* layer = a.getLayer (2);
    ASSERT_NE (layer, nullptr);
    // The pattern depends on node and index, so swapped nodes or shifted samples would show.
    blurtest::fillLoops (*layer, [] (int node, int index, int) { return 0.001f * (float) ((node * 7 + index) % 997); });
    ASSERT_TRUE (layer->hasContent (0));
    a.setLayerHasContent (2, true); // as a finished recording marks it

    const auto saved = stateOf (a);
    EXPECT_GT (parseChunk (saved).find (2)->body.getSize(), 1000u);

    restore (b, saved);
    auto* restored = b.getLayer (2);
    ASSERT_TRUE (restored->hasContent (0));
    // The neighbouring layer stays empty, so the material went to the right layer and not to
    // several.
    EXPECT_FALSE (b.getLayer (1)->hasContent (0));

    for (int node = 0; node < sablor::numBlurNodes; ++node)
        EXPECT_EQ (blurtest::loopSamples (*restored, node), blurtest::loopSamples (*layer, node)) << node;

    EXPECT_EQ (stateOf (b), saved);

    // A record that claims more than its section holds clears every layer instead.
    auto records = parseChunk (saved).find (2)->body;
    // Half the bytes are gone while the records still state their full lengths.
    records.setSize (records.getSize() / 2);
    restore (b, buildChunk ({ { 2, 2, records } }));
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE (b.getLayer (i)->hasContent (0)) << i;

    a.releaseResources();
    b.releaseResources();
}

TEST_F (StateRestore, CutsOnASectionBoundaryAreCompleteAndCutsInsideOneAreMalformed)
{
    setPlain (a, "level_6", 55.0f);
    const auto saved = stateOf (a);
    const auto chunk = parseChunk (saved);

    // Byte offsets where a section may start: 41 for the header, then 12 bytes of section header
    // plus the body for each one. The last offset must equal the chunk's size.
    std::vector<size_t> boundaries { 41 };
    for (const auto& s : chunk.sections)
        boundaries.push_back (boundaries.back() + 12 + s.body.getSize());
    ASSERT_EQ (boundaries.back(), saved.getSize());

    for (size_t i = 0; i + 1 < boundaries.size(); ++i)
    {
        // On the boundary, one byte into the section header, one byte short of its end, after the
        // header with no body, and halfway through the section. The first is a complete, shorter
        // chunk; the others break off inside a section.
        for (const size_t cut : { boundaries[i], boundaries[i] + 1, boundaries[i] + 11, boundaries[i] + 12,
                                  (boundaries[i] + boundaries[i + 1]) / 2 })
        {
            const int before = restoredNotifications;
            testsupport::StderrCapture capture;
            restore (b, juce::MemoryBlock (saved.getData(), cut));
            const auto log = capture.finish();

            const bool complete = cut == boundaries[i];
            EXPECT_EQ (log.find ("malformed") == std::string::npos, complete) << cut;
            // Even a malformed chunk gives one notification, because the reset and the sections
            // before the cut have taken effect.
            EXPECT_EQ (restoredNotifications, before + 1) << cut;

            // Whatever came before the cut is in place; section 1 is the first one.
            if (cut > boundaries[1])
                EXPECT_NEAR (plain (b, "level_6"), 55.0f, 1.0e-3f) << cut;
        }
    }
}

namespace
{
TEST_F (StateRestore, MidiLearnBindingsTravelWithTheState)
{
    auto& learnA = a.getMidiInputs().getMidiLearnManager();
    const auto id = learnA.getLearnableParameterIds()[0];
    ASSERT_GE (learnA.armParameter (id), 0);
    // The first controller moved after arming is bound to the armed parameter, here controller 21.
    learnA.handleControllerChange (21, 0.5f);
    ASSERT_EQ (learnA.getControllerForParameter (id), 21);

    restore (b, stateOf (a));
    EXPECT_EQ (b.getMidiInputs().getMidiLearnManager().getControllerForParameter (id), 21);
    EXPECT_EQ (b.getMidiInputs().getMidiLearnManager().getParameterIndexForController (21), learnA.getParameterIndexForController (21));
}
} // namespace

namespace
{
constexpr int soundBlock = 256;

// Each node gets a sine with node + 1 whole cycles over its loop, so the loop closes without a
// step. The content flag is set by hand, as filling the loops does not go through a recording.
void fillLayerAsRecorded (CorvaneAudioProcessor& p, int index)
{
    blurtest::fillLoops (*p.getLayer (index), [] (int node, int i, int length)
                         { return 0.5f * std::sin ((float) (node + 1) * 6.2831853f * (float) i / (float) length); });
    p.setLayerHasContent (index, true);
}

// Renders blocks with silent input and returns the outputs joined end to end. The MIDI goes into
// the first block only.
juce::AudioBuffer<float> renderBlocks (CorvaneAudioProcessor& p, const juce::MidiBuffer& firstBlockMidi, int blocks)
{
    // processBlock works in place, so the buffer needs room for whichever side has more channels.
    // Only output channels are copied out.
    juce::AudioBuffer<float> buffer (std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), soundBlock);
    juce::AudioBuffer<float> all (p.getTotalNumOutputChannels(), soundBlock * blocks);

    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        // A copy, because processBlock takes the buffer by non-const reference and may change it.
        auto midi = b == 0 ? firstBlockMidi : juce::MidiBuffer();
        p.processBlock (buffer, midi);

        for (int ch = 0; ch < all.getNumChannels(); ++ch)
            all.copyFrom (ch, b * soundBlock, buffer, ch, 0, soundBlock);
    }

    return all;
}

// Squares are summed in double, so even the smallest float counts and the result is 0 only for
// complete silence. Tests compare it with 0.0 exactly.
double energyOf (const juce::AudioBuffer<float>& buffer)
{
    double energy = 0.0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            energy += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
    return energy;
}

juce::MidiBuffer twoNotes()
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, 0.9f), 0);
    // Placed inside the block, so the timing of an event between block edges is compared as well.
    midi.addEvent (juce::MidiMessage::noteOn (1, 55, 0.6f), 17);
    return midi;
}
} // namespace

TEST_F (StateRestore, ARestoredInstanceSoundsExactlyLikeTheOneSaved)
{
    // Default parameters on purpose: a default's stored value is not always the nominal one.
    for (auto* p : { &a, &b })
        p->prepareToPlay (48000.0, soundBlock);

    renderBlocks (a, {}, 1);
    fillLayerAsRecorded (a, 2);
    renderBlocks (a, {}, 1);

    restore (b, stateOf (a));
    // One block without notes on both sides, so each instance has taken up what is waiting for its
    // audio thread before the notes start.
    renderBlocks (b, {}, 1);
    renderBlocks (a, {}, 1);

    const auto heardA = renderBlocks (a, twoNotes(), 8);
    const auto heardB = renderBlocks (b, twoNotes(), 8);
    // Two silent instances would also be equal, so sound is required first.
    EXPECT_GT (energyOf (heardB), 1.0);
    ASSERT_EQ (heardA.getNumChannels(), heardB.getNumChannels());

    for (int ch = 0; ch < heardA.getNumChannels(); ++ch)
        for (int i = 0; i < heardA.getNumSamples(); ++i)
            ASSERT_EQ (heardA.getSample (ch, i), heardB.getSample (ch, i)) << "channel " << ch << " sample " << i;

    a.releaseResources();
    b.releaseResources();
}

TEST_F (StateRestore, ANoteQueuedBeforeARestoreDoesNotSoundAfterIt)
{
    fillLayerAsRecorded (a, 2);
    const auto saved = stateOf (a);
    b.prepareToPlay (48000.0, soundBlock);

    // An on-screen key pressed just before the host restores, not yet taken by a block.
    b.queueMidiMessage (juce::MidiMessage::noteOn (1, 60, 0.8f));
    restore (b, saved);
    // The toolbar play is off in this fixture, so a queued note would be the only source of sound.
    // The second half shows that the restored layer does sound when asked.
    EXPECT_EQ (energyOf (renderBlocks (b, {}, 8)), 0.0);

    b.queueMidiMessage (juce::MidiMessage::noteOn (1, 60, 0.8f));
    EXPECT_GT (energyOf (renderBlocks (b, {}, 8)), 1.0) << "notes queued after the restore sound";

    b.releaseResources();
}

TEST_F (StateRestore, ARestoreThatOvertakesAnotherOffTheMessageThreadEndsItsMessageThreadSteps)
{
    b.setToolbarPlayEnabled (true);
    const auto saved = stateOf (a);

    // Two host restores before the message thread runs the first one's steps.
    std::thread host ([&] { restore (b, saved); restore (b, saved); });
    host.join();

    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return restoredNotifications > 0; }, 2000));
    // Pumps on after the first notification, so that a second one from the overtaken restore would
    // be caught.
    testsupport::pumpMessagesFor (50);
    EXPECT_EQ (restoredNotifications, 1);
    EXPECT_TRUE (b.getToolbarPlayEnabled()) << "the first reset's switch-off is not taken for the user's choice";
    EXPECT_TRUE (b.getMidiInputs().isToolbarPlayActive());

    int noteOns = 0;
    // b was never prepared and has rendered nothing, so the queue still holds whatever the two
    // restores put in.
    b.getMidiInputs().getKeyboardMidiQueue().drain ([&] (const juce::MidiMessage& m, int) { noteOns += m.isNoteOn() ? 1 : 0; });
    EXPECT_EQ (noteOns, 1) << "one test note";
}

// A host plays as soon as its restore returns: the test note a restore on a host thread
// starts is queued by then, not when the message thread gets to the restore's later steps,
// which a loaded machine can hold back for blocks. The user's Play setting, which the reset
// switches off, is back by then too: other instances read it, and a host may destroy this one
// before its message thread runs.
TEST_F (StateRestore, OffTheMessageThreadTheToolbarNoteIsQueuedOnReturn)
{
    fillLayerAsRecorded (a, 2);
    const auto saved = stateOf (a);
    b.prepareToPlay (48000.0, soundBlock);
    b.setToolbarPlayEnabled (true);

    std::thread host ([&] { restore (b, saved); });
    host.join();

    EXPECT_TRUE (b.getToolbarPlayEnabled());
    EXPECT_TRUE (a.getToolbarPlayEnabled()) << "another instance, before the message thread has run";
    EXPECT_TRUE (CorvaneAudioProcessor().getToolbarPlayEnabled()) << "an instance made afterwards";
    // Rendering also takes the note off the queue, which the empty-queue check further down relies
    // on.
    EXPECT_GT (energyOf (renderBlocks (b, {}, 8)), 1.0) << "the test note, before the message thread has run";
    EXPECT_TRUE (b.getMidiInputs().isToolbarPlayActive());

    // The message thread's steps then start no second note.
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return restoredNotifications == 1; }, 2000));
    EXPECT_TRUE (b.getToolbarPlayEnabled());
    EXPECT_TRUE (b.getMidiInputs().isToolbarPlayActive());
    EXPECT_EQ (b.getMidiInputs().getKeyboardMidiQueue().getNumReady(), 0);

    b.releaseResources();
}

// The user's Play setting is shared by every instance: restores of two instances at once on two
// host threads leave it as the user chose, in both and in an instance made afterwards.
TEST_F (StateRestore, RestoresOfTwoInstancesFromTwoThreadsLeaveTheSharedPlaySettingOn)
{
    a.setToolbarPlayEnabled (true);
    const auto saved = stateOf (a);

    std::thread first ([&] { for (int i = 0; i < 30; ++i) restore (a, saved); });
    std::thread second ([&] { for (int i = 0; i < 30; ++i) restore (b, saved); });
    first.join();
    second.join();
    // Runs the steps both instances have posted, so the setting is read after all of them.
    testsupport::pumpMessagesFor (100);

    EXPECT_TRUE (a.getToolbarPlayEnabled());
    EXPECT_TRUE (b.getToolbarPlayEnabled());
    EXPECT_TRUE (CorvaneAudioProcessor().getToolbarPlayEnabled());
}

// The user switches Play off while a restore on a host thread reads its sections: the restore
// starts no test note over that choice, and the setting, the note's flag and the sound agree.
TEST_F (StateRestore, PlaySwitchedOffWhileAHostRestoresStaysOff)
{
    fillLayerAsRecorded (a, 2);
    // Gives level_3 a value of its own, so that restoring it into b is a change the listener below
    // hears.
    setPlain (a, "level_3", 0.25f);
    const auto saved = stateOf (a);
    b.prepareToPlay (48000.0, soundBlock);
    b.setToolbarPlayEnabled (true);

    // Holds the restore at its first parameter change until the user has switched Play off.
    struct Pause : juce::AudioProcessorValueTreeState::Listener
    {
        // 0 is idle, 1 means the restore is being held, 2 lets it go on.
        std::atomic<int> stage { 0 };
        void parameterChanged (const juce::String&, float) override
        {
            // The message thread must never wait here, since it is the one that sets stage 2.
            if (juce::MessageManager::existsAndIsCurrentThread())
                return;
            int idle = 0;
            // The exchange succeeds for the first change only, so later changes of the parameter
            // pass without stopping.
            if (stage.compare_exchange_strong (idle, 1))
                while (stage.load() != 2)
                    std::this_thread::yield();
        }
    } pause;
    b.getParameters().addParameterListener ("level_3", &pause);

    std::thread host ([&] { restore (b, saved); });
    while (pause.stage.load() != 1)
        std::this_thread::yield();
    // Runs while the host thread is held between stages 1 and 2, so it falls inside the restore
    // for certain. Both the setting and the active note go off, as with a click by the user.
    b.setToolbarPlayEnabled (false);
    b.setToolbarPlayActive (false);
    pause.stage.store (2);
    host.join();
    // pause ends with this test body, before b does, so it must be unregistered here.
    b.getParameters().removeParameterListener ("level_3", &pause);

    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return restoredNotifications == 1; }, 2000));
    EXPECT_FALSE (b.getToolbarPlayEnabled());
    EXPECT_FALSE (b.getMidiInputs().isToolbarPlayActive());
    EXPECT_EQ (energyOf (renderBlocks (b, {}, 8)), 0.0) << "no test note sounds";

    b.releaseResources();
}

TEST_F (StateRestore, ConstructionLoadsTheFirstPresetOfThePresetFolder)
{
    const auto folder = PresetDirectory::getDefaultPresetFolder();
    setPlain (a, "level_4", 33.0f);
    // Saved first and with a capital Z, which comes before lower-case letters in byte order.
    // Neither age nor byte order would therefore pick alpha, and its subfolder shows that the
    // search goes below the top folder.
    ASSERT_TRUE (savePresetFile (folder.getChildFile ("Zeta.cvp"), a, makeDefaultPresetMetadata ("Zeta")));
    setPlain (a, "level_4", 44.0f);
    ASSERT_TRUE (savePresetFile (folder.getChildFile ("sub/alpha.cvp"), a, makeDefaultPresetMetadata ("alpha")));

    CorvaneAudioProcessor fresh;
    EXPECT_EQ (fresh.getCleanStartPresetFile(), folder.getChildFile ("sub/alpha.cvp")) << "first in the preset order";
    EXPECT_NEAR (plain (fresh, "level_4"), 44.0f, 1.0e-3f);

    // A host restore afterwards empties the reference.
    restore (fresh, stateOf (b));
    // The reference names the preset loaded at start, which no longer describes the instance once
    // a host state replaces it.
    EXPECT_EQ (fresh.getCleanStartPresetFile(), juce::File());
    EXPECT_NEAR (plain (fresh, "level_4"), plain (b, "level_4"), 1.0e-6f);
}

TEST_F (StateRestore, WithoutALoadableFirstPresetConstructionKeepsTheDefaults)
{
    const auto folder = PresetDirectory::getDefaultPresetFolder();
    const auto defaultLevel = plain (b, "level_4");

    {
        testsupport::StderrCapture errors;
        CorvaneAudioProcessor fresh;
        EXPECT_EQ (fresh.getCleanStartPresetFile(), juce::File());
        EXPECT_EQ (errors.finish().find ("CleanStart"), std::string::npos) << "an empty folder is no error";
    }

    // The first preset in order starts like one and holds garbage; a good one follows it.
    const auto broken = folder.getChildFile ("Aaa.cvp");
    juce::MemoryOutputStream garbage;
    // 37 bytes are the 36 characters of the id and its closing NUL.
    garbage.write ("2e2ca8a3-10cd-4af0-acc7-c369412f8eb8", 37);
    garbage.writeInt (1);
    garbage.writeInt (1 << 30);
    ASSERT_TRUE (broken.replaceWithData (garbage.getData(), garbage.getDataSize()));
    setPlain (a, "level_4", 44.0f);
    ASSERT_TRUE (savePresetFile (folder.getChildFile ("Bbb.cvp"), a, makeDefaultPresetMetadata ("Bbb")));

    testsupport::StderrCapture errors;
    CorvaneAudioProcessor fresh;
    const auto logged = errors.finish();
    EXPECT_EQ (fresh.getCleanStartPresetFile(), juce::File());
    // The good second preset is not tried in place of the broken first one: level_4 keeps its
    // default and not the 44 saved in Bbb.
    EXPECT_NEAR (plain (fresh, "level_4"), defaultLevel, 1.0e-6f);
    EXPECT_NE (logged.find ("[CleanStart] ERROR: Failed to load clean-start preset: " + broken.getFullPathName().toStdString()),
               std::string::npos) << logged;
}

TEST_F (StateRestore, WhatAChunkDoesNotHoldReturnsToTheStateOfANewInstance)
{
    b.prepareToPlay (48000.0, soundBlock);
    // Parameters, loop material and a MIDI binding are all changed, so the reset has something to
    // undo in several sections.
    setPlain (b, "level_6", 12.0f);
    setPlain (b, "delay_c_feedback", 0.9f);
    fillLayerAsRecorded (b, 4);
    auto& learn = b.getMidiInputs().getMidiLearnManager();
    ASSERT_GE (learn.armParameter (learn.getLearnableParameterIds()[5]), 0);
    learn.handleControllerChange (30, 0.25f);

    // The preset folder is empty in this test, so the new instance holds plain defaults. It is
    // prepared like b to make the two chunks comparable.
    CorvaneAudioProcessor fresh;
    fresh.prepareToPlay (48000.0, soundBlock);
    const auto expected = parseChunk (stateOf (fresh));

    // A chunk of its header alone: only the reset acts.
    restore (b, buildChunk ({}));
    EXPECT_EQ (restoredNotifications, 1);
    const auto restored = parseChunk (stateOf (b));
    ASSERT_EQ (restored.ids(), expected.ids());

    for (size_t i = 0; i < expected.sections.size(); ++i)
        EXPECT_EQ (restored.sections[i].body, expected.sections[i].body) << "section " << expected.sections[i].id;

    EXPECT_EQ (learn.getControllerForParameter (learn.getLearnableParameterIds()[5]), -1);
    EXPECT_FALSE (b.getLayer (4)->hasContent (0));

    fresh.releaseResources();
    b.releaseResources();
}
