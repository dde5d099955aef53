# Precompiled headers. JUCE's headers (and GoogleTest's, in the tests) are most of each
# translation unit's compile time, so every library and test program compiles them once into a
# precompiled header; targets with the same flags share one through REUSE_FROM. The engine-side
# set holds only JUCE's non-GUI modules, which are all those libraries can see.

option(FELLMOOR_PRECOMPILED_HEADERS "Compile JUCE's and GoogleTest's headers once per layer" ON)

set(FELLMOOR_PCH_STANDARD
    <algorithm> <atomic> <cmath> <cstdint> <functional> <map> <memory> <mutex> <string>
    <vector>)
set(FELLMOOR_PCH_ENGINE
    <juce_core/juce_core.h> <juce_data_structures/juce_data_structures.h>
    <juce_audio_basics/juce_audio_basics.h> <juce_audio_formats/juce_audio_formats.h>
    ${FELLMOOR_PCH_STANDARD})
set(FELLMOOR_PCH_APP
    <juce_audio_processors/juce_audio_processors.h> <juce_audio_formats/juce_audio_formats.h>
    ${FELLMOOR_PCH_STANDARD})
set(FELLMOOR_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)

# Gives the target the header set's precompiled header, made by the first target that asks
# for that set and reused by the others.
function(fellmoor_precompile_headers name set_name)
    if(NOT FELLMOOR_PRECOMPILED_HEADERS OR NOT TARGET ${name})
        return()
    endif()
    get_target_property(_type ${name} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY")
        return()
    endif()
    get_property(_owner GLOBAL PROPERTY FELLMOOR_PCH_OWNER_${set_name})
    if(_owner)
        target_precompile_headers(${name} REUSE_FROM ${_owner})
    else()
        target_precompile_headers(${name} PRIVATE ${ARGN})
        set_property(GLOBAL PROPERTY FELLMOOR_PCH_OWNER_${set_name} ${name})
    endif()
endfunction()
