# JUCE's modules are compiled exactly once, into fellmoor_juce. Every other target
# (libraries, the plug-in, the standalone program and each test) links this archive and
# inherits its include paths and configuration macros, so all of them see one JUCE
# configuration.

set(FELLMOOR_JUCE_MODULES
    juce_core
    juce_events
    juce_data_structures
    juce_graphics
    juce_gui_basics
    juce_gui_extra
    juce_audio_basics
    juce_audio_devices
    juce_audio_formats
    juce_audio_processors
    juce_audio_utils
    juce_dsp)

add_library(fellmoor_juce STATIC)

set(_fellmoor_juce_module_targets)
foreach(_module IN LISTS FELLMOOR_JUCE_MODULES)
    list(APPEND _fellmoor_juce_module_targets juce::${_module})
endforeach()

target_link_libraries(fellmoor_juce
    PRIVATE
        ${_fellmoor_juce_module_targets}
    PUBLIC
        juce::juce_recommended_config_flags
        # Debian's JUCE uses the system image libraries and codecs instead of bundled copies.
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        FLAC vorbisfile vorbisenc vorbis ogg)

# JUCE's own warnings are not ours to fix.
target_compile_options(fellmoor_juce PRIVATE -w)

target_compile_definitions(fellmoor_juce
    PUBLIC
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        # JUCE's own MP3 decoder: layers import MP3 files without a system codec.
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=1
        JUCE_JACK=1
        JUCE_ALSA=1
        # Only the host tests load a plug-in; the ThreadSanitizer build has none of them.
        JUCE_PLUGINHOST_VST3=$<IF:$<BOOL:${FELLMOOR_TSAN}>,0,1>
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_LOG_ASSERTIONS=1
        # The standalone program brings its own application object and main function.
        JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1
        JUCE_USE_CUSTOM_PLUGIN_STANDALONE_ENTRYPOINT=1
    INTERFACE
        $<TARGET_PROPERTY:fellmoor_juce,COMPILE_DEFINITIONS>)

target_include_directories(fellmoor_juce
    INTERFACE
        $<TARGET_PROPERTY:fellmoor_juce,INCLUDE_DIRECTORIES>)

# Engine code may only see JUCE's non-GUI modules. It gets an include folder that holds
# just those, so an include of a GUI module fails to compile instead of creeping in.
set(FELLMOOR_ENGINE_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_audio_basics juce_audio_formats juce_dsp)
set(_engine_juce_include "${CMAKE_BINARY_DIR}/engine_juce_modules")
file(MAKE_DIRECTORY "${_engine_juce_include}")
foreach(_module IN LISTS FELLMOOR_ENGINE_JUCE_MODULES)
    if(NOT EXISTS "${_engine_juce_include}/${_module}")
        file(CREATE_LINK "${JUCE_MODULES_DIR}/${_module}" "${_engine_juce_include}/${_module}" SYMBOLIC)
    endif()
endforeach()

add_library(fellmoor_juce_engine_headers INTERFACE)
target_include_directories(fellmoor_juce_engine_headers INTERFACE "${_engine_juce_include}")
target_compile_definitions(fellmoor_juce_engine_headers
    INTERFACE $<TARGET_PROPERTY:fellmoor_juce,INTERFACE_COMPILE_DEFINITIONS>)
target_link_libraries(fellmoor_juce_engine_headers INTERFACE juce::juce_recommended_config_flags)

# JUCE's audio-format readers shift negative samples left, defined since C++20 and by every
# compiler we use; the fuzz build's UndefinedBehaviorSanitizer would stop on each FLAC file.
# The ignore list names the few other checks left out of JUCE's readers and its number
# parser (in juce_core), its GIF reader (in juce_graphics) and its channel sets (in
# juce_audio_basics), and why.
# ccache hashes the command line and the headers, not the ignore list, so the list's own hash
# goes on the command line: an edited list recompiles these files instead of reusing objects
# built under the old one.
if(FELLMOOR_FUZZ)
    set(_ignorelist "${CMAKE_SOURCE_DIR}/cmake/fuzz-juce-ignorelist.txt")
    file(SHA256 "${_ignorelist}" _ignorelist_hash)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_ignorelist}")
    set(_ignorelist_options "-fsanitize-ignorelist=${_ignorelist};-DFELLMOOR_IGNORELIST_SHA256=${_ignorelist_hash}")
    # JUCE's decoders are not what the search is for: without coverage and comparison tracing
    # (in the MP3 synthesis loops most of the audio reader target's time) that target runs two
    # to four times as many inputs; both sanitizers still check the decoders, and our readers
    # around them keep full coverage.
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp"
        TARGET_DIRECTORY fellmoor_juce PROPERTIES COMPILE_OPTIONS
        "-fno-sanitize=shift-base;-fno-sanitize=fuzzer-no-link;${_ignorelist_options}")
    # juce_audio_basics is compiled from its patched copy (cmake/FellmoorJucePatches.cmake).
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_core/juce_core.cpp"
        "${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp"
        "${CMAKE_BINARY_DIR}/juce-patched/juce_audio_basics/juce_audio_basics.cpp"
        TARGET_DIRECTORY fellmoor_juce PROPERTIES COMPILE_OPTIONS "${_ignorelist_options}")
endif()
