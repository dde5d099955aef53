/*
 * Exercises saving, loading, copying and pasting a control curve through its panel, with the file
 * dialogs and clipboard answered by the test. A panel call opens a scripted dialog, the answer
 * runs the panel's completion at once, and the checks then follow the result through the editor,
 * the configuration, the controls, the processor and the callback counters. Accepted data must
 * reach all of these with a single edit report, while refused or cancelled data must leave the
 * curve and its configuration alone. The bytes of the file format are pinned here too, so a change
 * of layout shows up in these tests.
 */
#include "CurvePanelTestSupport.h"

#include "common/ProductFolders.h"
#include "ui/curves/ControlCurvePresets.h"
#include "ui/editor/ConfirmationDialog.h"
#include "ui/editor/MessageDialog.h"

using namespace curvepaneltest;

namespace curvepanelfilestest
{
// Gives each test a panel on curve index 2 whose curve and configuration are set to recognisable
// values, so that a load into another panel, or an unwanted reset, can be seen.
class CurveFiles : public testing::Test
{
protected:
    CurveFiles()
    {
        host.setSize (1000, 600);
        host.addAndMakeVisible (*rig.panel);
        shape (rig, 0.3f, CurveEditor::Linear);
        // The source and its combo position are separate fields of the configuration, so both are
        // set, the second derived from the first.
        rig.config.inputSource = CurveInputSourceType::channelAftertouch;
        rig.config.inputSourceMenuIndex = inputSourceTypeToMenuIndex (CurveInputSourceType::channelAftertouch);
        rig.config.outputs[1].amount = -0.5f;
        rig.config.outputs[1].outputParameterId = "level_3";
        // The fields above were written behind the panel's back, so the controls have to be
        // refreshed. Later tests expect the edit counter to be 0 before they act, so this refresh
        // must not report an edit.
        rig.panel->syncControlsFromConfig();
    }

    /** A three-point curve with a middle point at y and the mode. */
    static void shape (PanelRig& r, float y, int mode)
    {
        juce::ValueTree tree ("CurveEditor");
        tree.setProperty ("interpolationMode", mode, nullptr);
        tree.appendChild (CurveEditor::makePointTree (0.0, 0.0, true), nullptr);
        tree.appendChild (CurveEditor::makePointTree (0.5, y, false), nullptr);
        tree.appendChild (CurveEditor::makePointTree (1.0, 1.0, true), nullptr);
        r.editor.loadFromValueTree (tree);
    }

    // Flattens each point to x, y and a 1 or 0 for fixed, so two curves compare with one
    // EXPECT_EQ. A curve from shape() gives nine values.
    static std::vector<float> pointsOf (const CurveEditor& editor)
    {
        std::vector<float> values;
        for (const auto& p : editor.getPoints())
            values.insert (values.end(), { p.x, p.y, p.isFixed ? 1.0f : 0.0f });
        return values;
    }

    // The completion runs inside answer(), so the write, or the question about replacing a file,
    // has already happened when this returns.
    void save (const juce::File& chosen)
    {
        rig.panel->saveCurveToFile();
        platform.answer (chosen);
    }

    void load (PanelRig& r, const juce::File& chosen)
    {
        r.panel->loadCurveFromFile();
        platform.answer (chosen);
    }

    editortest::ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
    ScriptedPlatform platform;
    testsupport::TempFolder temp;
    juce::Component host;
    // Declared last so that it is destroyed first: its panel is a child of host, uses the
    // processor and opens its dialogs through platform.
    PanelRig rig { processor, 2 };
};

TEST_F (CurveFiles, TheSaveDialogOffersADatedNameInTheCurveFolder)
{
    rig.panel->saveCurveToFile();
    ASSERT_EQ (platform.requests.size(), 1u);
    const auto& request = platform.requests[0];
    EXPECT_EQ (request.title, "Save Control Curve");
    EXPECT_EQ (request.patterns, "*.cvv");
    EXPECT_EQ (request.flags, 134);
    // For saving, the start path is a file: its parent is the folder to open and its name is the
    // proposal. For loading, below, it is the folder itself.
    EXPECT_EQ (request.startFolder.getParentDirectory(), getDefaultControlCurvePresetsDirectory());
    EXPECT_TRUE (request.startFolder.getFileName().matchesWildcard ("Fellmoor_CRV3_????????_??????.cvv", false))
        << request.startFolder.getFileName();
    // juce::Time counts months from 0, so 11 is December and appears as 12. The curve index is
    // also zero-based, so 2 becomes CRV3.
    EXPECT_EQ (Panel::defaultFileName (2, juce::Time (2026, 11, 14, 16, 30, 5)), "Fellmoor_CRV3_20261214_163005.cvv");

    rig.panel->loadCurveFromFile();
    ASSERT_EQ (platform.requests.size(), 2u);
    EXPECT_EQ (platform.requests[1].title, "Load Control Curve");
    EXPECT_EQ (platform.requests[1].flags, 5);
    EXPECT_EQ (platform.requests[1].startFolder, getDefaultControlCurvePresetsDirectory());
}

TEST_F (CurveFiles, ASavedFileIsFramedAndLoadsIntoAnotherPanel)
{
    const auto file = temp["curve.cvv"];
    save (file);
    ASSERT_TRUE (file.existsAsFile());

    juce::MemoryBlock block;
    ASSERT_TRUE (file.loadFileAsData (block));
    const std::string bytes ((const char*) block.getData(), block.getSize());
    // The expected body is built from the rig's current state. The file is a 36-character
    // identifier with its terminating zero (37 bytes), a four-byte version, a four-byte length at
    // offset 41, and then this text from offset 45.
    const auto text = makeControlCurveText (rig.editor.toValueTree(), rig.config.toValueTree()).toStdString();
    ASSERT_GE (bytes.size(), 45u);
    EXPECT_EQ (bytes.substr (0, 37), std::string ("b8e4c2d5-9f3a-4b7e-ac1d-4e6f8a2b5c3d") + '\0');
    // The explicit length of 4 is needed because the zero bytes would otherwise end the string
    // after the first character.
    EXPECT_EQ (bytes.substr (37, 4), std::string ("\x02\x00\x00\x00", 4));
    // The stored length counts the terminating zero, hence the size of the text plus 1.
    EXPECT_EQ ((int32_t) juce::ByteOrder::littleEndianInt (bytes.data() + 41), (int32_t) text.size() + 1);

    PanelRig other (processor, 6);
    load (other, file);
    EXPECT_EQ (pointsOf (other.editor), pointsOf (rig.editor));
    EXPECT_EQ (other.editor.getInterpolationMode(), CurveEditor::Linear);
    EXPECT_TRUE (other.config.toValueTree().isEquivalentTo (rig.config.toValueTree()));
    EXPECT_EQ (other.panel->getInputSourceCombo()->getSelectedIndex(), rig.config.inputSourceMenuIndex);
    EXPECT_EQ (other.panel->getAmountSlider (1)->getValue(), -0.5f);
    EXPECT_TRUE (other.panel->getLinearButton()->isLatched());
    // One load replaces points, mode and configuration together, yet it must report a single edit
    // and a single source change.
    EXPECT_EQ (other.pushes, 1);
    EXPECT_EQ (other.sourceChanges, 1);
    EXPECT_EQ (processor.getCurveInputSourceType (6), CurveInputSourceType::channelAftertouch);
    EXPECT_TRUE (processor.getCurveConfigTree (6).isEquivalentTo (other.config.toValueTree()));
    EXPECT_TRUE (processor.getCurveEditorTree (6).isEquivalentTo (other.editor.toValueTree()));
    EXPECT_EQ (processor.getLastCurveDirectory(), temp.get());
}

// Another extension is replaced, a missing one is added, and an existing one is kept whatever its
// case. Only the last part counts as the extension, so "a.b.cvv" stays as it is.
TEST_F (CurveFiles, TheChosenNameGetsTheCurveExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        { "curve", "curve.cvv" }, { "curve.txt", "curve.cvv" }, { "curve.CVV", "curve.CVV" }, { "a.b.cvv", "a.b.cvv" },
    };

    for (const auto& [chosen, written] : cases)
    {
        // Each case gets its own folder, for example "curve_txt" for "curve.txt". In a shared
        // folder "curve" and "curve.txt" would both become "curve.cvv", and the second save would
        // stop at the replace question.
        const auto folder = temp.get().getChildFile (juce::String (chosen).replaceCharacter ('.', '_'));
        ASSERT_TRUE (folder.createDirectory());
        save (folder.getChildFile (chosen));
        EXPECT_TRUE (folder.getChildFile (written).existsAsFile()) << chosen;
        // Exactly one file also shows that nothing was left under the name as it was chosen.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1) << chosen;
        EXPECT_EQ (processor.getLastCurveDirectory(), folder) << chosen;
    }
    EXPECT_EQ (rig.panel->getReplaceDialog(), nullptr) << "nothing was in the way";
}

// The chosen "curve" does not exist, but the name after the extension is added does. The file
// dialog saw only the first name, so the panel has to ask about the second one itself.
TEST_F (CurveFiles, RenamingOntoAnExistingFileAsksFirst)
{
    const auto existing = temp["curve.cvv"];
    ASSERT_TRUE (existing.replaceWithText ("keep me"));

    save (temp["curve"]);
    auto* question = rig.panel->getReplaceDialog();
    ASSERT_NE (question, nullptr);
    EXPECT_TRUE (question->isVisible());
    EXPECT_TRUE (question->getMessageLabel().getText().contains ("curve.cvv"));
    EXPECT_EQ (existing.loadFileAsString(), "keep me") << "nothing is written before the answer";

    question->getCancelButton().onClick();
    EXPECT_EQ (existing.loadFileAsString(), "keep me");

    // Cancelling ends that save, so a new one is started and the dialog is fetched again rather
    // than reusing the earlier pointer.
    save (temp["curve"]);
    question = rig.panel->getReplaceDialog();
    ASSERT_NE (question, nullptr);
    question->getConfirmButton().onClick();
    juce::ValueTree config;
    CurveEditor readBack;
    ASSERT_TRUE (readControlCurveFile (existing, readBack, &config).ok);
    EXPECT_EQ (pointsOf (readBack), pointsOf (rig.editor));
}

TEST_F (CurveFiles, CancelledDialogsChangeNothing)
{
    processor.setLastCurveDirectory (temp.get());
    const auto configBefore = rig.config.toValueTree();

    save ({});
    load (rig, {});
    // If a folder were taken for a file, its parent would become the start folder, which the
    // directory check below would notice.
    load (rig, temp.get()); // a folder
    load (rig, temp["vanished.cvv"]);

    EXPECT_EQ (processor.getLastCurveDirectory(), temp.get());
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (rig.config.toValueTree().isEquivalentTo (configBefore));
    EXPECT_EQ (rig.pushes, 0);
}

TEST_F (CurveFiles, ADeletedStartFolderFallsBackToTheDefaultOne)
{
    const auto gone = temp["gone"];
    ASSERT_TRUE (gone.createDirectory());
    // The folder must exist when it is remembered and vanish afterwards. The default folder is
    // removed as well, so the check at the end expects it to be present again.
    processor.setLastCurveDirectory (gone);
    ASSERT_TRUE (gone.deleteRecursively());
    getDefaultControlCurvePresetsDirectory().deleteRecursively();

    rig.panel->loadCurveFromFile();
    ASSERT_EQ (platform.requests.size(), 1u);
    EXPECT_EQ (platform.requests[0].startFolder, getDefaultControlCurvePresetsDirectory());
    EXPECT_TRUE (getDefaultControlCurvePresetsDirectory().isDirectory());
}

// Choosing a file already moves the start folder, before the content is judged. Curve, mode,
// configuration, processor state and edit counter must all stay as they were.
TEST_F (CurveFiles, RefusedFilesMoveOnlyTheStartFolder)
{
    const auto before = pointsOf (rig.editor);
    const auto configBefore = rig.config.toValueTree();
    const auto processorConfig = processor.getCurveConfigTree (2);

    const auto folder = temp["refused"];
    ASSERT_TRUE (folder.createDirectory());
    const auto bad = folder.getChildFile ("bad.cvv");
    // Only the 36 identifier characters are written, so the terminating zero, the version and the
    // length are absent.
    ASSERT_TRUE (bad.replaceWithText ("b8e4c2d5-9f3a-4b7e-ac1d-4e6f8a2b5c3d"));

    // A well-framed file whose curve has one point and a damaged child is refused the same way.
    juce::ValueTree onePoint ("CurveEditor");
    // The mode differs from the rig's Linear, so a load that took the mode before refusing the
    // points would be caught.
    onePoint.setProperty ("interpolationMode", CurveEditor::Smooth, nullptr);
    onePoint.appendChild (CurveEditor::makePointTree (0.5, 0.5, false), nullptr);
    onePoint.appendChild (juce::ValueTree ("Poin"), nullptr);
    const auto damaged = folder.getChildFile ("damaged.cvv");
    // The writer frames this tree without complaint, which means that the refusal has to come from
    // the reading side.
    ASSERT_TRUE (writeControlCurveFile (damaged, onePoint, juce::ValueTree ("CurveConfig")).ok);

    for (const auto& file : { bad, damaged })
    {
        load (rig, file);
        EXPECT_EQ (processor.getLastCurveDirectory(), folder);
        EXPECT_EQ (pointsOf (rig.editor), before);
        EXPECT_EQ (rig.editor.getInterpolationMode(), CurveEditor::Linear);
        EXPECT_TRUE (rig.config.toValueTree().isEquivalentTo (configBefore));
        EXPECT_TRUE (processor.getCurveConfigTree (2).isEquivalentTo (processorConfig));
        EXPECT_EQ (rig.pushes, 0);

        // Reading directly, without a panel, shows the result code and message behind the refusal.
        // The configuration pointer may be null.
        CurveEditor editor;
        const auto result = readControlCurveFile (file, editor, nullptr);
        EXPECT_EQ (result.code, "INVALID_FILE") << file.getFileName();
        EXPECT_EQ (result.message, "Not a valid control curve file");
    }
}

TEST_F (CurveFiles, AVersionOneFileAndABareEditorLoad)
{
    // Version 1 carries the same body.
    const auto file = temp["old.cvv"];
    ASSERT_TRUE (writeControlCurveFile (file, rig.editor, rig.config.toValueTree()).ok);
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    // Offset 37 is the lowest byte of the little-endian version, just after the identifier and its
    // zero. Changing it from 2 to 1 therefore turns the whole number into 1.
    static_cast<char*> (block.getData())[37] = 1;
    ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));

    PanelRig other (processor, 4);
    load (other, file);
    EXPECT_EQ (pointsOf (other.editor), pointsOf (rig.editor));
    EXPECT_EQ (other.config.inputSource, CurveInputSourceType::channelAftertouch);

    // A bare "CurveEditor" changes the curve and keeps the configuration.
    shape (rig, 0.8f, CurveEditor::Smooth);
    const auto bare = temp["bare.cvv"];
    {
        juce::FileOutputStream out (bare);
        ASSERT_TRUE (out.openedOk());
        // writeString adds the terminating zero and writeInt writes little-endian, which gives the
        // same 45-byte header as a saved file.
        out.writeString ("b8e4c2d5-9f3a-4b7e-ac1d-4e6f8a2b5c3d");
        out.writeInt (2);
        const auto text = rig.editor.toValueTree().toXmlString();
        out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    }
    // The version 1 load has already been counted, so both counters restart here.
    other.pushes = other.sourceChanges = 0;
    load (other, bare);
    EXPECT_EQ (pointsOf (other.editor), pointsOf (rig.editor));
    EXPECT_EQ (other.config.inputSource, CurveInputSourceType::channelAftertouch);
    EXPECT_EQ (other.sourceChanges, 0);
    EXPECT_EQ (other.pushes, 1);
    EXPECT_TRUE (processor.getCurveEditorTree (4).isEquivalentTo (other.editor.toValueTree()));
}

TEST_F (CurveFiles, AFailedSaveSaysSo)
{
    const auto blocked = temp["blocked.cvv"];
    // A folder that occupies the name makes opening it for writing fail. The name already ends in
    // ".cvv", so it is used unchanged.
    ASSERT_TRUE (blocked.createDirectory());
    save (blocked);

    auto* dialog = rig.panel->getMessageDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isVisible());
    EXPECT_EQ (dialog->getTitleLabel().getText(), "Save Failed");
    EXPECT_EQ (dialog->getMessageLabel().getText(), "Could not open file for writing");
    EXPECT_TRUE (blocked.isDirectory());
}

TEST_F (CurveFiles, ADialogAnsweredAfterThePanelIsGoneDoesNothing)
{
    rig.panel->saveCurveToFile();
    // The scripted platform still holds the completion after the panel is destroyed. Running it
    // must neither use the dead panel nor write the file or move the start folder.
    rig.panel.reset();
    platform.answer (temp["late.cvv"]);
    EXPECT_FALSE (temp["late.cvv"].exists());
    EXPECT_NE (processor.getLastCurveDirectory(), temp.get());
}

TEST_F (CurveFiles, CopyOnOneCurveAndPasteOnAnother)
{
    PanelRig target (processor, 5);
    const auto sourceBefore = rig.config.toValueTree();

    rig.panel->copyCurveToClipboard();
    EXPECT_TRUE (platform.clipboard.startsWith ("<?xml")) << platform.clipboard;
    EXPECT_TRUE (platform.clipboard.contains ("<ControlCurvePreset>"));

    target.panel->pasteCurveFromClipboard();
    EXPECT_EQ (pointsOf (target.editor), pointsOf (rig.editor));
    EXPECT_EQ (target.editor.getInterpolationMode(), CurveEditor::Linear);
    EXPECT_TRUE (target.config.toValueTree().isEquivalentTo (rig.config.toValueTree()));
    EXPECT_EQ (target.pushes, 1);
    EXPECT_EQ (processor.getCurveInputSourceType (5), CurveInputSourceType::channelAftertouch);
    EXPECT_TRUE (rig.config.toValueTree().isEquivalentTo (sourceBefore)) << "the source curve is unchanged";
}

TEST_F (CurveFiles, PastingSomethingElseChangesNothing)
{
    const auto before = pointsOf (rig.editor);
    const auto configBefore = rig.config.toValueTree();

    // The last: one point and a damaged child is no curve, not even its mode is taken.
    for (const auto* text : { "", "just some words", "<Foreign><CurveEditor/></Foreign>",
                              "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"v\">]><CurveEditor/>",
                              "<ControlCurvePreset><CurveEditor interpolationMode=\"1\"><Point x=\"0.5\" y=\"0.5\"/>"
                              "<Poin x=\"1\" y=\"1\"/></CurveEditor><CurveConfig/></ControlCurvePreset>" })
    {
        platform.clipboard = text;
        rig.panel->pasteCurveFromClipboard();
        EXPECT_EQ (pointsOf (rig.editor), before) << text;
        EXPECT_EQ (rig.editor.getInterpolationMode(), CurveEditor::Linear) << text;
        EXPECT_TRUE (rig.config.toValueTree().isEquivalentTo (configBefore)) << text;
    }
    EXPECT_EQ (rig.pushes, 0);

    // A bare "CurveEditor" changes the curve and keeps the configuration.
    CurveEditor source;
    // The flip is done on a separate editor, so the rig keeps its old points until the paste and
    // the change can be seen.
    source.loadFromValueTree (rig.editor.toValueTree());
    source.flipY();
    platform.clipboard = source.toValueTree().toXmlString();
    rig.panel->pasteCurveFromClipboard();
    EXPECT_EQ (pointsOf (rig.editor), pointsOf (source));
    EXPECT_TRUE (rig.config.toValueTree().isEquivalentTo (configBefore));
    EXPECT_EQ (rig.sourceChanges, 0);
    // The counter was 0 after the refused texts, so this one edit belongs to the bare curve alone.
    EXPECT_EQ (rig.pushes, 1);
}

} // namespace curvepanelfilestest
