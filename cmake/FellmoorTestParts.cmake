# Test programs whose tests can share a process. Starting a GUI test program (JUCE's GUI
# initialisation, the widget registry, a display connection) costs more than most of its tests,
# so one process per test makes start-up the largest part of the suite. For such a program
# ctest runs FellmoorTestPartsAtTestTime.cmake as it starts: with FELLMOOR_TEST_PART_SIZE=<n> in
# the environment (the test command sets it), the tests are dealt by name to entries of about n tests
# each (<program>.part<k>), each one process with a --gtest_filter; without it, every test is an
# entry of its own, as gtest_discover_tests makes them, so `ctest -R <test>` works while
# developing. A failing part's output holds GoogleTest's [ FAILED ] lines with the tests' names.
#
# Call it right after gtest_discover_tests(<program>): the entry that call added to the folder's
# test includes becomes one that picks parts or single tests when ctest starts.
function(fellmoor_test_parts name home)
    get_property(_includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
    list(POP_BACK _includes _gtest_include)
    set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES ${_includes})
    set(_parts_include "${CMAKE_CURRENT_BINARY_DIR}/${name}_parts_include.cmake")
    file(GENERATE OUTPUT "${_parts_include}" CONTENT
"set(_fellmoor_parts_program [==[$<TARGET_FILE:${name}>]==])
set(_fellmoor_parts_name [==[${name}]==])
set(_fellmoor_parts_home [==[${home}]==])
set(_fellmoor_parts_dir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(_fellmoor_parts_single_tests [==[${_gtest_include}]==])
include([==[${CMAKE_SOURCE_DIR}/cmake/FellmoorTestPartsAtTestTime.cmake]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_parts_include}")
endfunction()
