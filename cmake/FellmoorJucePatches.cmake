# Our build carries fixes of JUCE (one patch per fault): the VST3 wrapper's in
# cmake/juce-patches/, juce_audio_basics' in cmake/juce-patches/juce_audio_basics/. The
# installed modules stay untouched: configuring copies a module into the build folder,
# applies its patches in name order and points the module's sources at the copy. A patch
# that no longer applies stops the configuration.

set(_fellmoor_patched_modules "${CMAKE_BINARY_DIR}/juce-patched")

# Copies JUCE's module into juce-patched/ and applies the given patches to the copy, in name
# order. The copy is made again only when a patch or a listed source changed, so that a
# reconfiguration does not rebuild the module.
function(fellmoor_patch_juce_module module patches hashed_sources)
    set(_installed "${JUCE_MODULES_DIR}/${module}")
    set(_patched "${_fellmoor_patched_modules}/${module}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches} ${hashed_sources})

    set(_stamp_text "")
    foreach(_file IN LISTS patches hashed_sources)
        file(SHA256 "${_file}" _hash)
        string(APPEND _stamp_text "${_hash} ${_file}\n")
    endforeach()

    set(_stamp "${_fellmoor_patched_modules}/${module}.stamp")
    set(_old_stamp_text "")
    if(EXISTS "${_stamp}" AND IS_DIRECTORY "${_patched}")
        file(READ "${_stamp}" _old_stamp_text)
    endif()
    if(_old_stamp_text STREQUAL _stamp_text)
        return()
    endif()

    find_program(FELLMOOR_PATCH_PROGRAM patch)
    if(NOT FELLMOOR_PATCH_PROGRAM)
        message(FATAL_ERROR "The program 'patch' is needed to apply cmake/juce-patches to JUCE's ${module}")
    endif()

    # The previous copy tells which files a new patch set changes.
    set(_previous "${_patched}.previous")
    file(REMOVE_RECURSE "${_previous}")
    if(IS_DIRECTORY "${_patched}")
        file(RENAME "${_patched}" "${_previous}")
    endif()
    file(MAKE_DIRECTORY "${_fellmoor_patched_modules}")
    file(COPY "${_installed}" DESTINATION "${_fellmoor_patched_modules}")

    foreach(_patch IN LISTS patches)
        get_filename_component(_patch_name "${_patch}" NAME)
        # --binary: JUCE's lines end in CR LF and must be matched and kept as they are.
        set(_patch_command "${FELLMOOR_PATCH_PROGRAM}" -p1 --binary --forward --batch
                           --no-backup-if-mismatch -i "${_patch}")

        execute_process(COMMAND ${_patch_command} --dry-run
            WORKING_DIRECTORY "${_patched}"
            RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
        if(NOT _result EQUAL 0)
            file(REMOVE_RECURSE "${_patched}" "${_previous}")
            message(FATAL_ERROR "JUCE patch ${_patch_name} no longer applies to ${_installed} "
                                "(JUCE ${JUCE_VERSION}). Check whether this JUCE already fixes the fault; "
                                "then update or remove the patch.\n${_output}")
        endif()

        execute_process(COMMAND ${_patch_command}
            WORKING_DIRECTORY "${_patched}"
            RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
        if(NOT _result EQUAL 0)
            file(REMOVE_RECURSE "${_patched}" "${_previous}")
            message(FATAL_ERROR "Applying JUCE patch ${_patch_name} failed:\n${_output}")
        endif()
    endforeach()

    # A file no patch changes becomes a link to JUCE's own: the copy's sources also reach some
    # headers through the installed module, and a header reached by two paths must still count as
    # one file under "#pragma once" (clang goes by the file's identity, GCC by size, time and
    # bytes). Of the others, only files whose bytes changed against the previous copy (or, with
    # none, against JUCE's) get a fresh time, so a file that gained or lost a patch is compiled
    # again; one that lost its last patch stays a copy for that reason.
    file(GLOB_RECURSE _copied RELATIVE "${_patched}" "${_patched}/*")
    foreach(_file IN LISTS _copied)
        file(SHA256 "${_patched}/${_file}" _new_hash)
        set(_installed_hash "")
        if(EXISTS "${_installed}/${_file}")
            file(SHA256 "${_installed}/${_file}" _installed_hash)
        endif()
        set(_previous_hash "${_installed_hash}")
        if(IS_DIRECTORY "${_previous}")
            set(_previous_hash "")
            if(EXISTS "${_previous}/${_file}")
                file(SHA256 "${_previous}/${_file}" _previous_hash)
            endif()
        endif()
        if(_new_hash STREQUAL _installed_hash AND _new_hash STREQUAL _previous_hash)
            file(REMOVE "${_patched}/${_file}")
            file(CREATE_LINK "${_installed}/${_file}" "${_patched}/${_file}" SYMBOLIC)
        elseif(NOT _new_hash STREQUAL _previous_hash)
            file(TOUCH_NOCREATE "${_patched}/${_file}")
        endif()
    endforeach()
    file(REMOVE_RECURSE "${_previous}")

    file(WRITE "${_stamp}" "${_stamp_text}")
    list(LENGTH patches _count)
    message(STATUS "JUCE's ${module} patched into ${_patched} (${_count} patches)")
endfunction()

# Points the sources that a JUCE module target hands its users at the patched copy.
function(fellmoor_use_patched_juce_sources target module expected_source)
    set(_installed "${JUCE_MODULES_DIR}/${module}")
    get_target_property(_sources ${target} INTERFACE_SOURCES)
    if(NOT "${_installed}/${expected_source}" IN_LIST _sources)
        message(FATAL_ERROR "JUCE's target ${target} no longer lists ${_installed}/${expected_source}; "
                            "cmake/FellmoorJucePatches.cmake cannot redirect it to the patched copy")
    endif()
    set(_patched_sources)
    foreach(_source IN LISTS _sources)
        string(REPLACE "${_installed}/" "${_fellmoor_patched_modules}/${module}/" _source "${_source}")
        list(APPEND _patched_sources "${_source}")
    endforeach()
    set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES ${_patched_sources})
endfunction()

file(GLOB _fellmoor_client_patches CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/juce-patches/*.patch")
list(SORT _fellmoor_client_patches)
fellmoor_patch_juce_module(juce_audio_plugin_client "${_fellmoor_client_patches}"
    "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")

# The MPE instrument and synthesiser of juce_audio_basics. Only .cpp files change, so every
# other file keeps including the installed, identical headers; fellmoor_juce compiles the module
# from the copy.
file(GLOB _fellmoor_basics_patches CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/juce-patches/juce_audio_basics/*.patch")
list(SORT _fellmoor_basics_patches)
fellmoor_patch_juce_module(juce_audio_basics "${_fellmoor_basics_patches}"
    "${JUCE_MODULES_DIR}/juce_audio_basics/mpe/juce_MPEInstrument.cpp;${JUCE_MODULES_DIR}/juce_audio_basics/mpe/juce_MPESynthesiser.cpp;${JUCE_MODULES_DIR}/juce_audio_basics/mpe/juce_MPESynthesiserBase.cpp")
fellmoor_use_patched_juce_sources(juce_audio_basics juce_audio_basics juce_audio_basics.cpp)

# juce_add_plugin compiles the interface sources of this target into the VST3 module.
fellmoor_use_patched_juce_sources(juce_audio_plugin_client_VST3 juce_audio_plugin_client
    juce_audio_plugin_client_VST3.cpp)
