# Our plug-in carries fixes of JUCE's VST3 wrapper (cmake/juce-patches/, one patch per
# fault). The installed module stays untouched: configuring copies juce_audio_plugin_client
# into the build folder, applies the patches in name order and points the VST3 wrapper's
# sources at the copy. A patch that no longer applies stops the configuration.

set(_fellmoor_client_module "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(_fellmoor_patched_modules "${CMAKE_BINARY_DIR}/juce-patched")
set(_fellmoor_patched_client "${_fellmoor_patched_modules}/juce_audio_plugin_client")

file(GLOB _fellmoor_juce_patches CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/juce-patches/*.patch")
list(SORT _fellmoor_juce_patches)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${_fellmoor_juce_patches} "${_fellmoor_client_module}/VST3/juce_VST3_Wrapper.cpp")

# The copy is made again only when a patch or the installed wrapper changed, so that a
# reconfiguration does not rebuild the wrapper.
set(_fellmoor_patch_stamp_text "")
foreach(_file IN LISTS _fellmoor_juce_patches ITEMS "${_fellmoor_client_module}/VST3/juce_VST3_Wrapper.cpp")
    file(SHA256 "${_file}" _hash)
    string(APPEND _fellmoor_patch_stamp_text "${_hash} ${_file}\n")
endforeach()

set(_fellmoor_patch_stamp "${_fellmoor_patched_modules}/patches.stamp")
set(_fellmoor_old_stamp_text "")
if(EXISTS "${_fellmoor_patch_stamp}" AND IS_DIRECTORY "${_fellmoor_patched_client}")
    file(READ "${_fellmoor_patch_stamp}" _fellmoor_old_stamp_text)
endif()

if(NOT _fellmoor_old_stamp_text STREQUAL _fellmoor_patch_stamp_text)
    find_program(FELLMOOR_PATCH_PROGRAM patch)
    if(NOT FELLMOOR_PATCH_PROGRAM)
        message(FATAL_ERROR "The program 'patch' is needed to apply cmake/juce-patches to JUCE's plug-in client")
    endif()

    file(REMOVE_RECURSE "${_fellmoor_patched_modules}")
    file(MAKE_DIRECTORY "${_fellmoor_patched_modules}")
    file(COPY "${_fellmoor_client_module}" DESTINATION "${_fellmoor_patched_modules}")

    foreach(_patch IN LISTS _fellmoor_juce_patches)
        get_filename_component(_patch_name "${_patch}" NAME)
        # --binary: the wrapper's lines end in CR LF and must be matched and kept as they are.
        set(_patch_command "${FELLMOOR_PATCH_PROGRAM}" -p1 --binary --forward --batch
                           --no-backup-if-mismatch -i "${_patch}")

        execute_process(COMMAND ${_patch_command} --dry-run
            WORKING_DIRECTORY "${_fellmoor_patched_client}"
            RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
        if(NOT _result EQUAL 0)
            file(REMOVE_RECURSE "${_fellmoor_patched_modules}")
            message(FATAL_ERROR "JUCE patch ${_patch_name} no longer applies to ${_fellmoor_client_module} "
                                "(JUCE ${JUCE_VERSION}). Check whether this JUCE already fixes the fault; "
                                "then update or remove the patch.\n${_output}")
        endif()

        execute_process(COMMAND ${_patch_command}
            WORKING_DIRECTORY "${_fellmoor_patched_client}"
            RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
        if(NOT _result EQUAL 0)
            file(REMOVE_RECURSE "${_fellmoor_patched_modules}")
            message(FATAL_ERROR "Applying JUCE patch ${_patch_name} failed:\n${_output}")
        endif()
    endforeach()

    file(WRITE "${_fellmoor_patch_stamp}" "${_fellmoor_patch_stamp_text}")
    list(LENGTH _fellmoor_juce_patches _count)
    message(STATUS "JUCE's plug-in client patched into ${_fellmoor_patched_client} (${_count} patches)")
endif()

# juce_add_plugin compiles the interface sources of this target into the VST3 module.
get_target_property(_fellmoor_vst3_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
set(_fellmoor_vst3_wrapper "${_fellmoor_client_module}/juce_audio_plugin_client_VST3.cpp")
if(NOT _fellmoor_vst3_wrapper IN_LIST _fellmoor_vst3_sources)
    message(FATAL_ERROR "JUCE's VST3 wrapper target no longer lists ${_fellmoor_vst3_wrapper}; "
                        "cmake/FellmoorJucePatches.cmake cannot redirect it to the patched copy")
endif()
set(_fellmoor_patched_sources)
foreach(_source IN LISTS _fellmoor_vst3_sources)
    string(REPLACE "${_fellmoor_client_module}/" "${_fellmoor_patched_client}/" _source "${_source}")
    list(APPEND _fellmoor_patched_sources "${_source}")
endforeach()
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${_fellmoor_patched_sources})
