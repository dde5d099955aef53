# The deliverables: the VST3 module and the standalone program, one shared code target.

# The VST3 wrapper is compiled from a patched copy of JUCE's plug-in client.
include(${CMAKE_CURRENT_LIST_DIR}/FellmoorJucePatches.cmake)

juce_add_plugin(Fellmoor
    PRODUCT_NAME "Fellmoor"
    COMPANY_NAME "TarnwickPlugins"
    BUNDLE_ID "com.tarnwickplugins.fellmoor"
    PLUGIN_MANUFACTURER_CODE Trnw
    PLUGIN_CODE Flmr
    FORMATS VST3 Standalone
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Instrument
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_link_libraries(Fellmoor PRIVATE fellmoor_app)

# The fuzz build's instrumented code calls into the sanitizer and coverage runtimes, which clang
# links only into executables: there the module leaves them to the process that loads it (the
# host test program, instrumented alike), so JUCE's "nothing left undefined" cannot hold.
if(FELLMOOR_FUZZ)
    get_target_property(_vst3_link_options Fellmoor_VST3 LINK_OPTIONS)
    list(REMOVE_ITEM _vst3_link_options "-Wl,--no-undefined")
    set_property(TARGET Fellmoor_VST3 PROPERTY LINK_OPTIONS ${_vst3_link_options})
    # Only the host and automation tests load or start the deliverables; no fuzz target does.
    foreach(_target Fellmoor Fellmoor_VST3 Fellmoor_Standalone fellmoor_standalone)
        fellmoor_without_coverage(TARGET ${_target})
    endforeach()
endif()
target_link_libraries(Fellmoor_Standalone PRIVATE fellmoor_standalone)

# The resource folder travels with each deliverable: beside the program, and inside the
# VST3 bundle's Contents folder, where the upward search from the module finds it. The copy
# is redone whenever a resource file changes, not only when the binaries relink.
file(GLOB_RECURSE FELLMOOR_RESOURCE_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/Resources/*")
set(_resources_stamp "${CMAKE_BINARY_DIR}/resources.stamp")
# Paths are spelt out rather than taken from the targets, which would make the copy depend
# on the very binaries that depend on it.
set(FELLMOOR_ARTEFACTS_DIR "${CMAKE_BINARY_DIR}/Fellmoor_artefacts/${CMAKE_BUILD_TYPE}")
set(FELLMOOR_STANDALONE_DIR "${FELLMOOR_ARTEFACTS_DIR}/Standalone")
set(FELLMOOR_VST3_BUNDLE_DIR "${FELLMOOR_ARTEFACTS_DIR}/VST3/Fellmoor.vst3")
add_custom_command(OUTPUT "${_resources_stamp}"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${FELLMOOR_STANDALONE_DIR}/Resources"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${CMAKE_SOURCE_DIR}/Resources"
            "${FELLMOOR_STANDALONE_DIR}/Resources"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${FELLMOOR_VST3_BUNDLE_DIR}/Contents/Resources"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${CMAKE_SOURCE_DIR}/Resources"
            "${FELLMOOR_VST3_BUNDLE_DIR}/Contents/Resources"
    COMMAND ${CMAKE_COMMAND} -E touch "${_resources_stamp}"
    DEPENDS ${FELLMOOR_RESOURCE_FILES}
    COMMENT "Copying the resource folder beside the deliverables"
    VERBATIM)
add_custom_target(fellmoor_resources DEPENDS "${_resources_stamp}")
add_dependencies(Fellmoor_Standalone fellmoor_resources)
add_dependencies(Fellmoor_VST3 fellmoor_resources)
