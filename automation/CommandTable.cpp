/*
 * Turns one JSON request text into one handler call and answers questions about which commands
 * exist, with a single constant table behind both. executeCommand parses the text, looks up the
 * row for its "command" string and passes the request and the reply callback on to that row's
 * handler. A failure before that point sends its own error reply; from then on the duty to answer
 * lies with the handler. Lookup, count, name by index and help text read the same rows, so they
 * cannot drift apart. Help, reload and quit are carried out here, while the other rows point to
 * functions in the tool namespaces.
 */
#include "automation/CommandInterface.h"
#include "automation/PresetTools.h"
#include "automation/BindingTools.h"
#include "automation/CaptureTools.h"
#include "automation/LayerTools.h"
#include "automation/RenderTools.h"
#include "automation/SurroundTools.h"
#include "automation/CurveTools.h"
#include "automation/InputSourceTools.h"
#include "automation/TabTools.h"
#include "automation/VortaneTools.h"
#include "automation/WidgetTools.h"
#include "automation/MouseTools.h"
#include "automation/TagFilterTools.h"
#include "automation/ThemeTools.h"
#include "automation/WindowTools.h"
#include "automation/InstanceTools.h"
#include "automation/MidiLearnTools.h"
#include "automation/ParameterTools.h"

#include "params/ParameterIds.h"
#include "persistence/JsonText.h"

#include <string>
#include <unordered_map>

namespace
{
    using CommandHandler = void (*) (CommandInterface&, const juce::var& request, ReplyCallback);

    // One command as the dispatcher and the help reply see it. The strings are literals and the
    // handler is a plain function pointer, so a row owns nothing and the table needs no cleanup.
    // Adding a row is enough to make a command dispatchable, counted and listed in the help.
    struct CommandRow
    {
        // Compared byte for byte with the request's "command" string and also used as the property
        // key in the help reply. It has to be unique: with two equal names the lookup would keep
        // the first row, while the help reply would end up showing the text of the last. Keep it
        // ASCII, because getCommandName builds a juce::String straight from the pointer.
        const char* name;
        const char* help; // UTF-8; "{layers}" stands for the layer range
        // Being a plain pointer, it accepts free functions and lambdas without captures. The rows
        // for reload_resources, quit and help use such lambdas to forward to CommandInterface
        // members, dropping the request because those commands take no parameters.
        CommandHandler handler; // null: the command's tool is not built
    };

    // The order is the help reply's.
    const CommandRow commandRows[] = {
    { "capture_render", "Capture UI to PNG. Params: filename (optional), debug_overlay (optional, bool - shows layout outlines)", capturetools::handleCaptureRender },
    { "profile_ui_tabs", "Profile software JUCE rendering for every main tab. Params: samples (3-120, default 20), warmup_samples (0-20, default 3)", capturetools::handleProfileUiTabs },
    { "capture_widget_render", "Render one widget to PNG. Params: widget_id, filename (opt), debug_overlay (opt)", capturetools::handleCaptureWidgetRender },
    { "get_window_size", "Get editor dimensions", windowtools::handleGetWindowSize },
    { "set_window_size", "Set editor dimensions. Params: width, height", windowtools::handleSetWindowSize },
    { "set_zoom", "Set UI zoom factor. Params: factor (float, 0.5-1.5)", windowtools::handleSetZoom },
    { "get_zoom", "Get current UI zoom factor. Returns: factor (float)", windowtools::handleGetZoom },
    { "bring_to_front", "Bring window to front", windowtools::handleBringToFront },
    { "notify", "Show persistent notification with close button. Params: text", windowtools::handleNotify },
    { "set_window_title", "Set window title bar text. Params: title", windowtools::handleSetWindowTitle },
    { "get_window_title", "Get current window title bar text", windowtools::handleGetWindowTitle },
    { "get_parameters", "List all parameter values", parametertools::getParameters },
    { "get_parameter", "Get one parameter. Params: id", parametertools::getParameter },
    { "set_parameter", "Set parameter. Params: id, value (0-1)", parametertools::setParameter },
    { "control_curve.file.save", "Save a Curve Editor preset file. Params: path, points[{x,y,is_fixed?}], interpolation_mode (linear|smooth, opt), input_source/input_source_menu_index (opt), fixed_outputs[] (opt), overwrite (opt)", curvetools::handleControlCurveFileSave },
    { "stop_all", "Cancel all recording, stop all notes and Vortane rotations, and flush all DSP state", parametertools::stopAll },
    { "trigger_note", "MIDI note on/off via direct processor injection. Params: note, on, velocity (opt)", parametertools::triggerNote },
    { "send_midi_cc", "Send MIDI CC. Params: cc, value, channel (opt, default 1)", parametertools::sendMidiCc },
    { "send_midi_pitchbend", "Send MIDI pitch bend. Params: value (0-16383, opt default 8192), channel (opt, default 1)", parametertools::sendMidiPitchbend },
    { "send_midi_channel_pressure", "Send MIDI channel pressure. Params: value (0-127, opt default 64), channel (opt, default 1)", parametertools::sendMidiChannelPressure },
    { "midi_learn_start", "Start MIDI Learn. Params: param_id", midilearntools::start },
    { "midi_learn_cancel", "Cancel MIDI Learn", midilearntools::cancel },
    { "midi_learn_get_assignment", "Get CC assignment. Params: param_id", midilearntools::getAssignment },
    { "midi_learn_unlearn", "Remove CC assignment. Params: param_id", midilearntools::unlearn },
    { "midi_learn_clear_all", "Clear all MIDI CC assignments", midilearntools::clearAll },
    { "midi_learn_save_all", "Save all mappings to file. Params: file", midilearntools::saveAll },
    { "midi_learn_load_all", "Load mappings from file. Params: file", midilearntools::loadAll },
    { "freeze_layer", "Set layer transport mode. Params: layer ({layers}), freeze (true = frozen playback, false = record mode)", layertools::handleFreezeLayer },
    { "get_layer_content", "Check layer content. Params: layer (opt, {layers})", layertools::handleGetLayerContent },
    { "get_blur_node_sizes", "Get blur node buffer sizes. Params: layer (opt, {layers}), channel (opt, default 0)", layertools::handleGetBlurNodeSizes },
    { "load_wav", "Load WAV into layer. Params: file, layer ({layers})", layertools::handleLoadWav },
    { "save_layer", "Save layer audio to file. Params: layer ({layers}), path, overwrite (opt, bool)", layertools::handleSaveLayer },
    { "load_layer", "Load layer audio from file. Params: layer ({layers}), path", layertools::handleLoadLayer },
    { "copy_layer", "Mark layer as copy source. Params: layer ({layers})", layertools::handleCopyLayer },
    { "paste_layer", "Paste from copy source to layer. Params: layer ({layers})", layertools::handlePasteLayer },
    { "get_copy_source", "Get current copy source layer (-1 if none)", layertools::handleGetCopySource },
    { "get_control_curve", "Export control curve XML. Params: curve (1-9)", curvetools::handleGetControlCurve },
    { "get_control_curve_config", "Export control curve config XML. Params: curve (1-9)", curvetools::handleGetControlCurveConfig },
    { "copy_control_curve", "Mark control curve as copy source. Params: curve (1-9)", curvetools::handleCopyControlCurve },
    { "paste_control_curve", "Paste the copied control curve onto a target curve. Params: curve (1-9)", curvetools::handlePasteControlCurve },
    { "get_control_curve_copy_source", "Get current control curve copy source (-1 if none)", curvetools::handleGetControlCurveCopySource },
    { "show_audio_settings", "Standalone only: open the Audio/MIDI settings dialog, which hosts the output format picker. No-op in the plug-in, where the host owns audio configuration.", instancetools::showAudioSettings },
    { "open_output_format_dialog", "Plug-in: drive the Audio Options menu item and report whether a dialog actually appeared. Returns shown (the answer to 'did the click do anything'), channel_count, host_specified, layouts_at_this_width, and when shown a prompt{visible, options, picker_enabled, selected_text, question, dismiss_text, items[]}. Reports outcome, not that the call was made.", instancetools::openOutputFormatDialog },
    { "get_output_format_picker", "Standalone only: report the output format picker's items and their enabled state. Returns open, enabled, visible, selected_text and items[{text, enabled}]. The picker is a plain juce::ComboBox in a JUCE dialog rather than an Brisolde widget, so get_widget_state cannot reach it.", instancetools::getOutputFormatPicker },
    { "request_output_layout", "Ask the HOST to renegotiate the output bus. Params: channels (1..12). Returns requested_channels, plugin_accepts, set_layout_returned, before/after channels and descriptions, host_honoured. Distinct from the Output Format dialog, which never changes the bus width.", instancetools::requestOutputLayout },
    { "get_bus_negotiation", "Full bus negotiation detail for host characterisation: wrapper_type, main_output/main_input {channels, description, is_discrete, is_disabled, speakers[]}, host_specified_output, maps_to_known_layout, engine_layout_channels.", instancetools::getBusNegotiation },
    { "get_instance_info", "Identify this instance: pipe_name, process_id, wrapper_type, output_channels, output_layout, input_channels. Enumerate corvane, corvane-2, corvane-3, ... to find every live instance in a DAW session.", instancetools::getInstanceInfo },
    { "get_output_layout_state", "Report the negotiated output bus and whether the plug-in would prompt for its layout. Returns channel_count, set_description, is_discrete, is_named_layout, is_ambiguous, resolved_for_count, layouts_at_this_width, would_prompt.", instancetools::getOutputLayoutState },
    { "click_play", "Control the toolbar Play button, which emits a sustained C3 note into the plugin. Params: latched (bool, opt, default true) \xe2\x80\x94" " true latches Play on and starts the note; false unlatches and stops it. Omit both to toggle. This is the only way to make the plugin sound without recording into a layer or enabling monitoring: it is a sampler, not an effect, so audio at its input does not pass through.", layertools::handleClickPlay },
    { "click_record", "Control record button. Params: layer ({layers}), latched (bool, opt) \xe2\x80\x94" " true starts a sustained latched record session for automation; false simulates a press/release click", layertools::handleClickRecord },
    { "click_new", "Reset layer to New state. Params: layer ({layers})", layertools::handleClickNew },
    { "get_layer_recording", "Get recording state for a layer. Params: layer ({layers})", layertools::handleGetLayerRecording },
    { "set_layer_recording", "Set layer recording state directly (test setup only). Params: layer ({layers}), recording (bool)", layertools::handleSetLayerRecording },
    { "simulate_mouse_click", "Click widget. Params: widget_id, x/y (opt, 0-1)", mousetools::handleSimulateMouseClick },
    { "simulate_mouse_double_click", "Double-click widget. Params: widget_id", mousetools::handleSimulateMouseDoubleClick },
    { "simulate_mouse_drag", "Drag on widget. Params: widget_id, start_y, end_y, layout (opt: stereo|quad|5.1|7.1|5.1.2|7.1.4), trace_widget_ids[] (opt), trace_parameter_ids[] (opt), trace_render_widget_ids[] (opt), trace_render_prefix (opt, required when trace_render_widget_ids is used)", mousetools::handleSimulateMouseDrag },
    { "simulate_mouse_drag_2d", "2D drag on widget. Params: widget_id, start_x, start_y, end_x, end_y (all 0-1), trace_widget_ids[] (opt), trace_parameter_ids[] (opt), trace_render_widget_ids[] (opt), trace_render_prefix (opt, required when trace_render_widget_ids is used)", mousetools::handleSimulateMouseDrag2d },
    { "simulate_right_click", "Right-click widget. Params: widget_id, x/y (opt, 0-1)", mousetools::handleSimulateRightClick },
    { "get_widget_bounds", "Get widget bounds. Params: widget_id", widgettools::handleGetWidgetBounds },
    { "get_widget_state", "Get live widget state. Params: widget_id. Returns: enabled, effective_enabled, bound_param_ids, label_text, current_value/current_angle for dials/sliders, toggle_state for toggles, and button text/popup when applicable.", widgettools::handleGetWidgetState },
    { "get_widget_modulation_state", "Get modulation display binding state for a dial/slider. Params: widget_id. Returns: bound_param_id, modulation_param_id, has_modulation_source, has_modulation, and modulated_value when active.", widgettools::handleGetWidgetModulationState },
    { "set_combo_box_index", "Set ComboBoxWidget selected index directly. Params: widget_id, selected_index. Returns: selected_index, selected_text.", inputsourcetools::handleSetComboBoxIndex },
    { "trigger_combo_midi_assign", "Invoke a ComboBoxWidget's MIDI Assign/Cancel action. Params: widget_id.", inputsourcetools::handleTriggerComboMidiAssign },
    { "get_input_source_assign_state", "Get active input-source MIDI Assign state.", inputsourcetools::handleGetInputSourceAssignState },
    { "cancel_input_source_assign", "Cancel active input-source MIDI Assign.", inputsourcetools::handleCancelInputSourceAssign },
    { "accept_input_source_assign", "Simulate the next MIDI input for input-source assignment. Params: type (pitchbend|modwheel|channel_aftertouch|note|cc), cc when type=cc.", inputsourcetools::handleAcceptInputSourceAssign },
    { "get_widget_constraints", "Get widget size constraints and state (min/prf/max, growth, aspect_ratio, groups, enabled flags). Params: widget_id, layout (opt: stereo|quad|5.1|7.1|5.1.2|7.1.4)", widgettools::handleGetWidgetConstraints },
    { "dump_component_tree", "Dump live component/widget tree as text. Params: widget_id (opt root), widgets_only (opt, default true), max_depth (opt)", widgettools::handleDumpComponentTree },
    { "click_at", "Click at pixel coords. Params: x, y", mousetools::handleClickAt },
    { "simulate_double_click_at", "Double-click at pixel coords. Params: x, y", mousetools::handleSimulateDoubleClickAt },
    { "get_vortane_state", "Get vortane state. Params: index (1-9)", vortanetools::handleGetVortaneState },
    { "get_vortane", "Export vortane XML. Params: index (1-9)", vortanetools::handleGetVortane },
    { "set_vortane", "Inject vortane data. Params: index (1-9), xml (VortaneData XML from get_vortane, or VortanePath XML), path_type (opt: attack|release \xe2\x80\x94" " inject one path only)", vortanetools::handleSetVortane },
    { "clear_vortane_voice_state", "Clear voice state. Params: index (1-9)", vortanetools::handleClearVortaneVoiceState },
    { "clear_all_vortanes", "Clear all 9 vortanes and stop notes", vortanetools::handleClearAllVortanes },
    { "set_vortane_grid", "Set grid state. Params: index (1-9), enabled", vortanetools::handleSetVortaneGrid },
    { "get_vortane_points", "Get path points. Params: index (1-9), path_type (opt: attack/release)", vortanetools::handleGetVortanePoints },
    { "set_vortane_static_mode", "Set static mode. Params: index (1-9), enabled", vortanetools::handleSetVortaneStaticMode },
    { "preset.tag.add", "Add tag to preset. Params: preset_id, tag", presettools::handleTagAdd },
    { "preset.tag.remove", "Remove tag from preset. Params: preset_id, tag", presettools::handleTagRemove },
    { "preset.tag.list", "List tags for preset. Params: preset_id", presettools::handleTagList },
    { "preset.filter", "Filter presets by tags. Params: tags[], expand_synonyms (opt)", presettools::handleFilter },
    { "preset.filter.explain", "Explain filter query. Params: tags[], expand_synonyms (opt)", presettools::handleFilterExplain },
    { "synonym.create", "Create synonym group. Params: group_name", presettools::handleSynonymCreate },
    { "synonym.remove", "Remove synonym group. Params: group_name", presettools::handleSynonymRemove },
    { "synonym.add_tag", "Add tag to group. Params: group_name, tag", presettools::handleSynonymAddTag },
    { "synonym.remove_tag", "Remove tag from group. Params: group_name, tag", presettools::handleSynonymRemoveTag },
    { "synonym.list", "List all synonym groups", presettools::handleSynonymList },
    { "synonym.explain", "Explain tag synonyms. Params: tag", presettools::handleSynonymExplain },
    { "preset.storage.save", "Save preset browser state to disk", presettools::handleStorageSave },
    { "preset.storage.load", "Load preset browser state from disk", presettools::handleStorageLoad },
    { "preset.storage.set_path", "Set storage path. Params: path", presettools::handleStorageSetPath },
    { "preset.storage.get_path", "Get storage path", presettools::handleStorageGetPath },
    { "preset.file.save", "Save preset file. Params: name, tags (opt)", presettools::handleFileSave },
    { "preset.file.load", "Load preset file and mark it as the browser's loaded preset. Params: filename", presettools::handleFileLoad },
    { "preset.file.list", "List preset files in directory", presettools::handleFileList },
    { "preset.file.set_directory", "Set preset directory. Params: path", presettools::handleFileSetDirectory },
    { "preset.file.get_directory", "Get preset directory path", presettools::handleFileGetDirectory },
    { "preset.select", "Select preset rows. Params: indices (array of ints)", presettools::handleSelect },
    { "preset.get_selection", "Get currently selected row indices", presettools::handleGetSelection },
    { "preset.get_details", "Get details panel state (name, author, notes, tags)", presettools::handleGetDetails },
    { "preset.get_loaded", "Get the currently loaded preset identity and selected index in the filtered list", presettools::handleGetLoaded },
    { "preset.rename", "Rename a preset. Params: index, new_name", presettools::handleRename },
    { "preset.delete_selected", "Delete all selected presets (shows confirmation)", presettools::handleDeleteSelected },
    { "simulate_key", "Simulate key press. Params: key (delete, backspace, escape, return)", windowtools::handleSimulateKey },
    { "tag_filter.select", "Click tag button to select. Params: tag", tagfiltertools::handleTagFilterSelect },
    { "tag_filter.deselect", "Click tag button to deselect. Params: tag", tagfiltertools::handleTagFilterDeselect },
    { "tag_filter.get_selected", "Get currently selected filter tags", tagfiltertools::handleTagFilterGetSelected },
    { "tag_filter.get_available", "Get all available filter tags", tagfiltertools::handleTagFilterGetAvailable },
    { "tag_filter.set_expand_synonyms", "Toggle synonym expansion. Params: expand (bool)", tagfiltertools::handleTagFilterSetExpandSynonyms },
    { "tag_filter.remove_chip", "Remove active filter chip. Params: tag", tagfiltertools::handleTagFilterRemoveChip },
    { "tag_filter.get_match_count", "Get number of matching presets", tagfiltertools::handleTagFilterGetMatchCount },
    { "tag_filter.get_tag_metadata", "Get tag metadata. Params: tag", tagfiltertools::handleTagFilterGetTagMetadata },
    { "set_theme", "Switch UI theme. Params: style (neumorphic|accessible), brightness (light|dark), accent (wasp, optional)", themetools::handleSetTheme },
    { "get_theme", "Get current theme (style and brightness)", themetools::handleGetTheme },
    { "set_tint_colour", "Set UI hue tint colour. Params: colour (RRGGBB or AARRGGBB hex). White/grey/black = no tint.", themetools::handleSetTintColour },
    { "get_tint_colour", "Get current UI hue tint colour (AARRGGBB hex).", themetools::handleGetTintColour },
    { "get_surround_gains", "Get surround panner gains. Params: layout (stereo|quad|5.1|7.1|7.1.4), layer ({layers})", surroundtools::handleGetSurroundGains },
    { "select_shared_surround_target", "Select a shared Surround target by dot identity. Params: kind (layer|delay), index (1-based)", surroundtools::handleSelectSharedSurroundTarget },
    { "get_shared_surround_selection", "Get the current shared Surround dot selection. No params.", surroundtools::handleGetSharedSurroundSelection },
    { "get_audio_peaks", "Get current output peak levels. Returns: peak_l, peak_r, num_channels, channel_peaks[].", rendertools::handleGetAudioPeaks },
    { "render_audio_blocks", "Process N audio blocks and return peaks. Params: blocks (int), block_size (opt, default 512), input_level (opt, default 0.0), input_samples[] (opt, overrides input_level per block), capture_output_samples (opt, <= total rendered samples). Returns: peak_l, peak_r, num_channels, channel_peaks[], channel_samples[] when captured.", rendertools::handleRenderAudioBlocks },
    { "audition_navigate_next", "Navigate to next preset in audition. Enters audition mode if idle.", presettools::handleAuditionNext },
    { "audition_navigate_previous", "Navigate to previous preset in audition. Enters audition mode if idle.", presettools::handleAuditionPrevious },
    { "audition_cancel", "Cancel audition, restore original state from backup.", presettools::handleAuditionCancel },
    { "audition_get_state", "Get full audition state (state, presetName, canNext, canPrev, etc.)", presettools::handleAuditionGetState },
    { "audition_set_filter", "Set audition filter. Params: tags (array), search (opt)", presettools::handleAuditionSetFilter },
    { "audition_clear_filter", "Clear audition filter, show all presets.", presettools::handleAuditionClearFilter },
    { "set_locale", "Switch UI language. Params: locale", themetools::handleSetLocale },
    { "reload_resources", "Force hot-reload of YAML resources", [] (CommandInterface& ci, const juce::var&, ReplyCallback r) { ci.handleReloadResources (std::move (r)); } },
    { "wait", "Pause. Params: milliseconds (1-60000)", parametertools::wait },
    { "confirm_dialog", "Respond to modal dialog. Params: action", windowtools::handleConfirmDialog },
    { "quit", "Gracefully terminate the application", [] (CommandInterface& ci, const juce::var&, ReplyCallback r) { ci.handleQuit (std::move (r)); } },
    { "help", "Show this command list", [] (CommandInterface& ci, const juce::var&, ReplyCallback r) { ci.handleHelp (std::move (r)); } },
    { "show_progress_dialog", "Show progress dialog overlay. Params: title (opt), message (opt)", windowtools::handleShowProgressDialog },
    { "close_progress_dialog", "Close progress dialog overlay", windowtools::handleCloseProgressDialog },
    { "wait_for_idle", "Drain async message queue and report idle", bindingtools::handleWaitForIdle },
    { "get_param_bindings", "Get widget bindings for param_id (or all params). Params: param_id (optional)", bindingtools::handleGetParamBindings },
    { "set_tab", "Legacy JUCE tab switch by index. Params: index", tabtools::handleSetTab },
    { "set_nested_tab", "Legacy nested JUCE tab switch by index. Params: parent_tab, nested_index", tabtools::handleSetNestedTab },
    { "select_tab", "Switch Brisolde TabbedContainerWidget tab by name (case-insensitive). Params: container_id, tab_name", tabtools::handleSelectTab },
    { "select_tab_by_name", "Switch tab by name (searches all tabbed containers). Params: name", tabtools::handleSelectTabByName },
    { "list_tabs", "List all tab containers and their tabs (JUCE and Brisolde). No params.", tabtools::handleListTabs },
    { "get_instance_signature", "Get instance identity metadata", midilearntools::getInstanceSignature },
    };

    // Worked out from the array itself, so it follows when rows are added or removed. With three
    // 8-byte pointers a row takes 24 bytes, and a table of 240 bytes would give 240 / 24 = 10. The
    // cast to int matches the signed index that getCommandName checks against it.
    constexpr int numCommandRows = (int) (sizeof (commandRows) / sizeof (commandRows[0]));

    // Finds the row by its exact name through a hash map rather than a walk over the table. Case
    // counts: "help" is found, "Help" is not. An unknown or empty name gives null, so callers must
    // test the result before they use it. A returned pointer refers to the static table and stays
    // valid for the life of the program.
    const CommandRow* findCommandRow (const juce::String& name)
    {
        // Built on the first lookup and kept from then on. The language makes the initialisation
        // of a local static happen once even when several threads arrive together, and later calls
        // only read the map, so lookups need no lock.
        static const auto index = []
        {
            // The keys are std::string so that they hash and compare by content; const char* keys
            // would compare addresses, and a name taken from a request would never match.
            std::unordered_map<std::string, const CommandRow*> rows;
            // The loop variable must stay a reference. The address stored on the next line is then
            // that of the array element; with a copy it would be the address of a loop variable
            // that is gone after each pass. emplace leaves an existing key alone, so the first of
            // two equal names would win.
            for (const auto& row : commandRows)
                rows.emplace (row.name, &row);
            return rows;
        }();

        // toStdString gives the UTF-8 bytes of the name, which is the form the keys have, so the
        // comparison is exact and no case folding or trimming takes place.
        const auto found = index.find (name.toStdString());
        return found != index.end() ? found->second : nullptr;
    }

    // Produces the help text of one row as the client gets it, with the layer range filled in at
    // run time. The table can therefore stay constant and does not need editing when the number of
    // layers changes.
    juce::String commandHelpText (const CommandRow& row)
    {
        // The explicit UTF-8 conversion is needed because some help texts contain a multi-byte
        // dash, and juce::String's plain const char* constructor expects ASCII. replace swaps
        // every occurrence of the marker and returns a text without one unchanged.
        return juce::String::fromUTF8 (row.help).replace ("{layers}", layerRangeText());
    }
}

// The valid layer numbers as clients write them, counted from 1 with both ends included. It stands
// outside the unnamed namespace, so code in other source files can link to it and quote the same
// range.
juce::String layerRangeText()
{
    // Taken from the parameter constant, so the text follows the real layer count: if numLayers
    // were 4, this would give "1-4", and the help for load_wav would read "layer (1-4)".
    return "1-" + juce::String (parameterids::numLayers);
}

// The upper bound for walking the commands with getCommandName: valid indices run from 0 to this
// value minus 1. Rows with a null handler count as well, since they are part of the table.
int CommandInterface::getNumCommands()
{
    return numCommandRows;
}

// Names come in table order, which is also the order of the help reply, so inserting or moving a
// row shifts the index of those after it. Callers should keep the name rather than the index if
// they need a lasting key.
juce::String CommandInterface::getCommandName (int index)
{
    // isPositiveAndBelow accepts 0 up to numCommandRows - 1. Index 0 gives "capture_render"; -1 or
    // numCommandRows itself gives an empty string instead of a read outside the array.
    return juce::isPositiveAndBelow (index, numCommandRows) ? juce::String (commandRows[index].name) : juce::String();
}

// Accepts only text whose top level is a JSON object, because the command name and its parameters
// are read as properties. On true, request holds that object; on false it is void, whatever it
// held before the call, so a caller never sees a half-accepted value.
bool CommandInterface::parseRequest (const juce::String& requestText, juce::var& request)
{
    request = juce::var();
    // The order of the three tests matters. The nesting check runs on the raw text first, so text
    // it turns down never reaches juce::JSON::parse, which recurses into nested values. The object
    // test comes last because a successful parse is not enough: "[1, 2]" is valid JSON but yields
    // an array, for which getDynamicObject returns null.
    if (jsontext::isSafeToParse (requestText, maximumRequestNesting) && juce::JSON::parse (requestText, request).wasOk()
        && request.getDynamicObject() != nullptr)
        return true;

    // Needed although request was cleared at the start: when the parse succeeds but the value is
    // not an object, request already holds that value, for example the array from "[1, 2]".
    request = juce::var();
    return false;
}

// Tells whether the table has a row of this name, not whether the command can run: a row with a
// null handler is also known, yet executeCommand answers it with "Not implemented". The name must
// match exactly, including case.
bool CommandInterface::isKnownCommand (const juce::String& command)
{
    return findCommandRow (command) != nullptr;
}

// Runs one request from text to reply on the calling thread. The parameters have the shape of
// CommandPipeServer::RequestHandler, whose contract asks for exactly one reply before the call
// returns. Each path here therefore either calls reply once itself or gives it away to the
// handler, and a new branch has to do the same.
void CommandInterface::executeCommand (const juce::String& requestText, ReplyCallback reply)
{
    // Lives only until this function returns, and handlers get it by reference. A handler that
    // leaves work for later has to copy the values it needs, or the deferred work would read a
    // destroyed object.
    juce::var request;
    if (! parseRequest (requestText, request))
    {
        reply (makeResponse (false, "Invalid command format"));
        // Without this return the void request would go on to the lookup, and the client would be
        // sent a second reply about an unknown command.
        return;
    }

    // A missing "command" property reads as a void value and becomes an empty string, which
    // matches no row. {"id": 1} is therefore answered with "Unknown command: " and needs no check
    // of its own. A number is turned into text in the same way, so 5 is looked up as "5".
    const auto command = request["command"].toString();
    const auto* row = findCommandRow (command);

    // The null row has to be ruled out before its handler is read. The two error replies are kept
    // apart so that a client can tell a misspelt name from a command whose tool is absent from
    // this build. In the last branch the callback is moved into the handler, so reply must not be
    // used after it.
    if (row == nullptr)
        reply (makeResponse (false, "Unknown command: " + command));
    else if (row->handler == nullptr)
        reply (makeResponse (false, "Not implemented: " + command));
    else
        row->handler (*this, request, std::move (reply));
}

// Answers with an object that maps each command name to its help text, built afresh from the table
// on every call. Rows with a null handler are listed too, so being listed does not promise that a
// command will run.
void CommandInterface::handleHelp (ReplyCallback reply)
{
    // DynamicObject is reference counted. The raw pointer is handed to a juce::var further down,
    // which takes a reference and frees the object once the last var holding it goes away, so it
    // must not be deleted here.
    auto* commands = new juce::DynamicObject();
    // DynamicObject keeps its properties in the order they were added, which is how the table's
    // order reaches the reply.
    for (const auto& row : commandRows)
        commands->setProperty (row.name, commandHelpText (row));

    // Put together by hand because the reply carries a nested "commands" object next to "success".
    // The inner object must be filled and wrapped in a var before the outer one is sent.
    auto* result = new juce::DynamicObject();
    result->setProperty ("success", true);
    result->setProperty ("commands", juce::var (commands));
    reply (juce::var (result));
}

// Runs the registered callback on the calling thread and replies after it returns, so the client's
// wait covers the reload call itself. Success means that the callback was there and has returned;
// no result is read from it.
void CommandInterface::handleReloadResources (ReplyCallback reply)
{
    // Checked before the call so that a missing callback is reported to the client as a failure
    // rather than as a reload that did nothing.
    if (! reloadCallback)
    {
        reply (makeResponse (false, "No reload callback registered"));
        return;
    }

    reloadCallback();
    reply (makeResponse (true, "Resources reloaded"));
}

// Replies first and closes afterwards, and the closing is only queued here, so this function
// returns to its caller as usual. The success reply confirms that the request was accepted, not
// that the program has ended.
void CommandInterface::handleQuit (ReplyCallback reply)
{
    // The reply is stored for the pipe thread before the program starts to close.
    reply (makeResponse (true, "Quitting"));

    // Application shutdown belongs on the message thread, while this handler may be running on
    // another one; callAsync posts the step there and does not wait for it. The lambda captures
    // nothing, so it stays valid even if this CommandInterface is gone by the time it runs. The
    // application object is likewise looked up only then, not when the request arrives.
    juce::MessageManager::callAsync ([]
    {
        // The plug-in has no application object: there quit only replies.
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });
}
