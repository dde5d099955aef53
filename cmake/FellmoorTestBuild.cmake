# How the test programs compile. Most of a test file's compile time goes to what every test
# file shares (JUCE's and GoogleTest's headers and templates, the processor's header) and to
# optimising code that runs once. So test programs compile at a lower optimisation level than
# the product, and the test files of a folder are compiled a few at a time, one translation
# unit per group.
#
# Files of a group share one translation unit, so a test file keeps its helpers and tests in a
# namespace named after the file (BlockProcessingTest.cpp: namespace blockprocessingtest), not
# in the anonymous namespace, and puts no using-directive or macro at file scope outside it.
# Hence test file names are unique within a program. A file's group depends only on its own
# name (a hash of it), never on which other files exist: adding a file moves no other file, so
# a clash shows as a compile error in the build of whoever adds the file. The groups show as
# Unity/unity_<folder>_<n>_cxx.cxx in the build folder.

option(FELLMOOR_TEST_UNITY_BUILD "Compile each test program's files in batches" ON)
set(FELLMOOR_TEST_UNITY_GROUPS 2 CACHE STRING "Translation units per folder of test files")
set(FELLMOOR_TEST_OPTIMIZATION "-O1" CACHE STRING
    "Optimisation of the test programs in Release builds (the product keeps JUCE's -O3)")

# Comes last among a test program's libraries, so its level follows JUCE's recommended one.
add_library(fellmoor_test_optimization INTERFACE)
if(FELLMOOR_TEST_OPTIMIZATION)
    target_compile_options(fellmoor_test_optimization INTERFACE
        "$<$<CONFIG:Release>:${FELLMOOR_TEST_OPTIMIZATION}>")
endif()
# In the fuzz and ThreadSanitizer builds the test programs only drive the instrumented code
# under test, which stays at -O1: their own code compiles at -O0, in some 40 % less time.
if(FELLMOOR_FUZZ OR FELLMOOR_TSAN)
    target_compile_options(fellmoor_test_optimization INTERFACE -O0)
endif()

# Only the *Test.cpp files are grouped; a program's support sources (allocation interposers,
# X11 helpers) replace global functions or bring macros, and compile alone.
function(fellmoor_test_build_settings name)
    target_link_libraries(${name} PRIVATE fellmoor_test_optimization)
    if(NOT FELLMOOR_TEST_UNITY_BUILD)
        return()
    endif()
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    set(_names)
    foreach(_source IN LISTS ARGN)
        if(NOT _source MATCHES "Test\\.cpp$")
            continue()
        endif()
        get_filename_component(_file "${_source}" NAME)
        if(_file IN_LIST _names)
            message(FATAL_ERROR "${name}: two test files are named ${_file}; each test file's "
                                "namespace is named after the file, so names differ within a program")
        endif()
        list(APPEND _names "${_file}")
        get_filename_component(_dir "${_source}" DIRECTORY)
        file(RELATIVE_PATH _folder "${CMAKE_CURRENT_SOURCE_DIR}" "${_dir}")
        string(REPLACE "/" "_" _folder "${_folder}")
        string(MD5 _hash "${_file}")
        string(SUBSTRING "${_hash}" 0 6 _hash)
        math(EXPR _group "0x${_hash} % ${FELLMOOR_TEST_UNITY_GROUPS}")
        set_source_files_properties("${_source}" TARGET_DIRECTORY ${name}
            PROPERTIES UNITY_GROUP "${_folder}_${_group}")
    endforeach()
endfunction()
