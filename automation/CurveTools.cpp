/*
 * Answers pipe requests that read, copy and paste the shapes of control curves, and writes a curve
 * file from a JSON description. The two lookup helpers send the error reply themselves and return
 * 0 or an invalid tree, so a handler just returns and the request gets a single answer. Copy and
 * paste share copiedCurveState and curveCopySource in the CommandInterface, so a paste needs an
 * earlier copy. Saving uses neither editor nor processor: it checks the request, builds two trees
 * and streams them out through a temporary file.
 */
#include "automation/CurveTools.h"
#include "automation/WidgetLookup.h"

#include "automation/CommandInterface.h"
#include "automation/RequestValues.h"
#include "persistence/ControlCurveFile.h"
#include "persistence/FileFraming.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/curves/ControllersTabComponent.h"

#include <algorithm>

namespace curvetools
{
namespace
{
    // The range checks follow this constant, but the error texts spell out 9 by hand, so a change
    // of the count has to reach them too.
    constexpr int numCurves = ControllersTabComponent::numCurves;
    const char* const invalidCurveError = "Invalid curve (must be 1-9)";
    const char* const noTabError = "ControllersTabComponent not found";

    /** "curve" when the request holds it at all, else "index"; 0 after answering the error. */
    int readCurveNumber (const juce::var& request, const ReplyCallback& reply)
    {
        // Presence decides, not value: with "curve" 0 and "index" 3 the request is refused and
        // does not fall back to 3. Both keys count from 1.
        const int number = requestvalues::hasKey (request, "curve") ? requestvalues::readInt (request, "curve")
                                                                      : requestvalues::readInt (request, "index");
        if (number < 1 || number > numCurves)
        {
            reply (CommandInterface::makeResponse (false, invalidCurveError));
            return 0;
        }
        return number;
    }

    /** The shape of curve n, or an invalid tree after answering the error ("readable" or
        "copyable" in its text). */
    juce::ValueTree readCurveState (CommandInterface& ci, int number, const char* adjective, const ReplyCallback& reply)
    {
        // The shape is read from the tab component, not from the processor, so this fails while
        // the tab is not in the component tree.
        auto* tab = getControllersTab (ci.editor);
        if (tab == nullptr)
        {
            reply (CommandInterface::makeResponse (false, noTabError));
            return {};
        }

        // The tab counts curves from 0. The type test below fails for an invalid tree as well as
        // for one of another kind, so a valid result is known to be an editor state.
        auto state = tab->getCurveEditorState (number - 1);
        if (! state.hasType (controlcurvefile::editorType))
        {
            reply (CommandInterface::makeResponse (false, "Curve " + juce::String (number) + " has no "
                                                              + adjective + " state"));
            return {};
        }
        return state;
    }

    // The fallback stands in for a missing key alone; a key that is there with an unusable value
    // gives whatever readInt makes of it.
    int elementInt (const juce::var& element, const juce::Identifier& key, int fallback)
    {
        return requestvalues::hasKey (element, key) ? requestvalues::readInt (element, key) : fallback;
    }

    // Builds one output slot. The index comes from the position in the list, not from the element:
    // {"amount": 0.5} in third place gives index 2, amount 0.5, fineAmount 0.0 and
    // inputSourceMenuIndex -1.
    juce::ValueTree makeFixedOutput (int index, const juce::var& element)
    {
        // A missing element or one that is not an object gives every default.
        const auto& source = element.isObject() ? element : juce::var();
        const auto has = [&] (const char* key) { return requestvalues::hasKey (source, key); };

        juce::ValueTree output ("FixedOutput");
        output.setProperty ("index", index, nullptr);
        output.setProperty ("inputSourceMenuIndex", elementInt (source, "input_source_menu_index", -1), nullptr);
        output.setProperty ("extraInputSource", elementInt (source, "extra_input_source", 0), nullptr);
        output.setProperty ("amount", has ("amount") ? requestvalues::readNumber (source, "amount") : 1.0, nullptr);
        output.setProperty ("fineAmount", has ("fine_amount") ? requestvalues::readNumber (source, "fine_amount") : 0.0,
                            nullptr);
        output.setProperty ("outputParameterId", requestvalues::readText (source, "output_parameter_id"), nullptr);
        output.setProperty ("outputMode", elementInt (source, "output_mode", 0), nullptr);
        output.setProperty ("outputSelectPrompt", has ("output_select_prompt")
                                                      && requestvalues::readFlag (source, "output_select_prompt"),
                            nullptr);
        return output;
    }

    // Gives 0 for linear and 1 for everything else. Numbers are clamped, so 5 becomes 1 and -3
    // becomes 0, while "Linear" gives 0 in any letter case.
    int interpolationModeOf (const juce::var& value)
    {
        // Only a whole JSON number within 32 bits counts as a number; anything else is a word.
        if (value.isInt())
            return std::clamp ((int) value, 0, 1);

        // An absent mode has empty text and so ends as 1. A fractional literal such as 0.0 is not
        // an int either, so it is compared as a word and also gives 1.
        return value.toString().toLowerCase() == "linear" ? 0 : 1;
    }

    juce::File targetFileOf (const juce::String& path)
    {
        // A relative path is resolved against the working directory of the process, which in a
        // plug-in is the host's.
        const auto file = juce::File::isAbsolutePath (path) ? juce::File (path)
                                                            : juce::File::getCurrentWorkingDirectory().getChildFile (path);

        // Another extension is replaced, not extended: "lead" and "lead.txt" both become
        // "lead.cvv", while "lead.CVV" stays as it is.
        return file.getFileName().endsWithIgnoreCase (".cvv") ? file : file.withFileExtension ("cvv");
    }
}

ControllersTabComponent* getControllersTab (juce::Component& component)
{
    return widgetlookup::findFirstOfType<ControllersTabComponent> (component);
}

// The two output trees are assigned at the very end, so on false they keep what they held and just
// the error text is set.
bool buildCurveFileTrees (const juce::var& request, juce::ValueTree& editorTree, juce::ValueTree& configTree,
                          juce::String& error)
{
    // Dereferenced below without a null test. Callers must first make sure that "points" is an
    // array, as the save handler does.
    const auto* points = request["points"].getArray();

    juce::ValueTree editor (controlcurvefile::editorType);
    editor.setProperty ("interpolationMode", interpolationModeOf (request["interpolation_mode"]), nullptr);

    for (const auto& element : *points)
    {
        if (! element.isObject())
        {
            error = "Each point must be an object with x and y";
            return false;
        }

        const double x = requestvalues::readNumber (element, "x");
        const double y = requestvalues::readNumber (element, "y");
        // Written as the negation of the accepted range so that NaN is refused: every comparison
        // with NaN is false, and a test for x < 0 or x > 1 would let it through. Exactly 0 and 1
        // are accepted.
        if (! (x >= 0.0 && x <= 1.0 && y >= 0.0 && y <= 1.0))
        {
            error = "Point x/y values must be in 0..1";
            return false;
        }

        juce::ValueTree point ("Point");
        point.setProperty ("x", x, nullptr);
        point.setProperty ("y", y, nullptr);
        point.setProperty ("isFixed", requestvalues::hasKey (element, "is_fixed") && requestvalues::readFlag (element, "is_fixed"),
                           nullptr);
        // Points keep the order of the request; nothing here sorts them by x or merges equal ones.
        editor.appendChild (point, nullptr);
    }

    juce::ValueTree config (controlcurvefile::configType);
    config.setProperty ("inputSource", elementInt (request, "input_source", 0), nullptr);
    config.setProperty ("inputSourceMenuIndex", elementInt (request, "input_source_menu_index", -1), nullptr);

    // Null when the key is missing or not an array. The config gets four outputs either way: a
    // list of two leaves slots 2 and 3 at their defaults, and a list of six gives its first four.
    const auto* outputs = request["fixed_outputs"].getArray();
    for (int i = 0; i < 4; ++i)
        config.appendChild (makeFixedOutput (i, outputs != nullptr && i < outputs->size() ? (*outputs)[i] : juce::var()),
                            nullptr);

    editorTree = editor;
    configTree = config;
    return true;
}

// Writes nothing until the whole request has passed: path, points, the overwrite rule and then
// each single point.
void handleControlCurveFileSave (CommandInterface&, const juce::var& request, ReplyCallback reply)
{
    const auto path = requestvalues::readText (request, "path");
    if (path.isEmpty())
        return reply (CommandInterface::makeResponse (false, "Missing 'path' parameter"));

    const auto* points = request["points"].getArray();
    if (points == nullptr || points->size() < 2)
        return reply (CommandInterface::makeResponse (false, "Missing or invalid 'points' array"));

    // The extension is settled before the existence test, so a request for "a.txt" is checked
    // against "a.cvv", the file that would really be replaced.
    const auto target = targetFileOf (path);
    const auto fullPath = target.getFullPathName();

    // Overwriting is the default; a client that wants to keep an existing file has to send the
    // flag as false.
    const bool overwrite = ! requestvalues::hasKey (request, "overwrite") || requestvalues::readFlag (request, "overwrite");
    if (! overwrite && target.existsAsFile())
        return reply (CommandInterface::makeResponse (false, "File already exists: " + fullPath));

    juce::ValueTree editorTree, configTree;
    juce::String error;
    if (! buildCurveFileTrees (request, editorTree, configTree, error))
        return reply (CommandInterface::makeResponse (false, error));

    // Handed to the framing and compared with its message afterwards, so this failure is
    // recognised by its text. Both uses must keep the same string.
    const juce::String writeError = "Could not write control curve data";
    const auto written = fileframing::writeThroughTemporaryFile (target, [&] (juce::OutputStream& out)
    {
        return writeControlCurveStream (out, editorTree, configTree);
    }, writeError);

    if (! written.ok)
    {
        // The framing reports which step failed; the pipe names the file where it helps.
        if (written.message == writeError)
            return reply (CommandInterface::makeResponse (false, writeError));
        // This depends on the framing's wording: if its message began differently, a failed open
        // would be reported as a failed finalize.
        if (written.message.startsWith ("Could not open"))
            return reply (CommandInterface::makeResponse (false, "Could not open file for writing: " + fullPath));
        return reply (CommandInterface::makeResponse (false, "Could not finalize file: " + fullPath));
    }

    // The var made for the reply takes a counted reference to the object, which is freed with the
    // last one; no delete is needed.
    auto* result = new juce::DynamicObject();
    result->setProperty ("success", true);
    // The resolved path, which can differ from the requested one in folder and extension.
    result->setProperty ("path", fullPath);
    result->setProperty ("points", points->size());
    reply (juce::var (result));
}

void handleGetControlCurve (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const int number = readCurveNumber (request, reply);
    // The error has already been sent, so replying here would answer the request twice.
    if (number == 0)
        return;

    const auto state = readCurveState (ci, number, "readable", reply);
    if (! state.isValid())
        return;

    auto* result = new juce::DynamicObject();
    result->setProperty ("success", true);
    result->setProperty ("curve", number);
    result->setProperty ("xml", state.toXmlString());
    reply (juce::var (result));
}

// Takes its tree from the processor, so it works whichever tab is showing. Unlike the shape
// handlers it reads "curve" alone and does not accept "index".
void handleGetControlCurveConfig (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const int number = requestvalues::readInt (request, "curve");
    if (number < 1 || number > numCurves)
        return reply (CommandInterface::makeResponse (false, "Curve must be 1-9"));

    const auto config = ci.processor.getCurveConfigTree (number - 1);

    auto* result = new juce::DynamicObject();
    result->setProperty ("success", true);
    result->setProperty ("curve", number);
    // A curve without a config tree is still a success; the client recognises it by the empty xml.
    result->setProperty ("xml", config.isValid() ? config.toXmlString() : juce::String());
    reply (juce::var (result));
}

// Keeps the copy in the CommandInterface. A request that fails before that point leaves an earlier
// copy and its number as they were.
void handleCopyControlCurve (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const int number = readCurveNumber (request, reply);
    if (number == 0)
        return;

    const auto state = readCurveState (ci, number, "copyable", reply);
    if (! state.isValid())
        return;

    // Later edits of the source must not reach the copy.
    ci.copiedCurveState = state.createCopy();
    ci.curveCopySource = number;

    auto* result = new juce::DynamicObject();
    result->setProperty ("success", true);
    result->setProperty ("copy_source", number);
    reply (juce::var (result));
}

void handlePasteControlCurve (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const int number = readCurveNumber (request, reply);
    if (number == 0)
        return;

    // A negative number means that nothing has been copied. The tree's type is tested too, so that
    // nothing but an editor state reaches the tab.
    if (ci.curveCopySource < 0 || ! ci.copiedCurveState.hasType (controlcurvefile::editorType))
        return reply (CommandInterface::makeResponse (false, "No control curve copy source selected"));

    auto* tab = getControllersTab (ci.editor);
    if (tab == nullptr)
        return reply (CommandInterface::makeResponse (false, noTabError));

    // Only the shape moves: the target's own routing goes to the processor with it.
    if (! tab->setCurveEditorState (number - 1, ci.copiedCurveState))
        return reply (CommandInterface::makeResponse (false, "Failed to paste control curve"));

    auto* result = new juce::DynamicObject();
    result->setProperty ("success", true);
    // The handler does not clear the copy, so it can be pasted again: after copying 2, pastes to 5
    // and 7 both report source 2.
    result->setProperty ("source", ci.curveCopySource);
    result->setProperty ("target", number);
    reply (juce::var (result));
}

void handleGetControlCurveCopySource (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    auto* result = new juce::DynamicObject();
    result->setProperty ("success", true);
    // Passed on as stored, so a negative number tells the client that there is nothing to paste.
    result->setProperty ("copy_source", ci.curveCopySource);
    reply (juce::var (result));
}
}
