# Run by ctest as it starts, for a program set up by fellmoor_test_parts (FellmoorTestParts.cmake):
# either the program's tests one entry each, or dealt out to entries of FELLMOOR_TEST_PART_SIZE.
set(_size "$ENV{FELLMOOR_TEST_PART_SIZE}")
if(NOT _size MATCHES "^[1-9][0-9]*$" OR NOT EXISTS "${_fellmoor_parts_program}")
    include("${_fellmoor_parts_single_tests}")
    return()
endif()

execute_process(COMMAND env "HOME=${_fellmoor_parts_home}" "${_fellmoor_parts_program}" --gtest_list_tests
    WORKING_DIRECTORY "${_fellmoor_parts_dir}" TIMEOUT 60
    OUTPUT_VARIABLE _listing ERROR_VARIABLE _listing RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    # An entry that fails and shows why, rather than a suite that silently lacks the program.
    add_test("${_fellmoor_parts_name}_NOT_LISTED" "${_fellmoor_parts_program}" --gtest_list_tests)
    set_tests_properties("${_fellmoor_parts_name}_NOT_LISTED" PROPERTIES
        ENVIRONMENT "HOME=${_fellmoor_parts_home}" WORKING_DIRECTORY "${_fellmoor_parts_dir}"
        LABELS "${_fellmoor_parts_name}")
    return()
endif()

# "Suite." lines, then "  Test" lines; parameterised ones carry a "  # GetParam() = ..." comment.
string(REGEX REPLACE "\r?\n" ";" _lines "${_listing}")
set(_names)
set(_suite)
foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "  +#.*$" "" _line "${_line}")
    if(_line MATCHES "^([^ ].*\\.)$")
        set(_suite "${CMAKE_MATCH_1}")
    elseif(_suite AND _line MATCHES "^  ([^ ]+)$")
        list(APPEND _names "${_suite}${CMAKE_MATCH_1}")
    endif()
endforeach()

# Dealt round the parts, so tests of one suite (often of a like length) spread over all of them.
list(LENGTH _names _count)
math(EXPR _parts "(${_count} + ${_size} - 1) / ${_size}")
foreach(_part RANGE 1 ${_parts})
    set(_filter_${_part})
endforeach()
set(_index 0)
foreach(_test IN LISTS _names)
    math(EXPR _part "${_index} % ${_parts} + 1")
    string(APPEND _filter_${_part} "${_test}:")
    math(EXPR _index "${_index} + 1")
endforeach()
foreach(_part RANGE 1 ${_parts})
    if(_parts LESS 10 OR _part GREATER 9)
        set(_entry "${_fellmoor_parts_name}.part${_part}")
    else()
        set(_entry "${_fellmoor_parts_name}.part0${_part}")
    endif()
    add_test("${_entry}" "${_fellmoor_parts_program}" "--gtest_filter=${_filter_${_part}}")
    # The parts are the suite's longest entries: they start first.
    set_tests_properties("${_entry}" PROPERTIES
        ENVIRONMENT "HOME=${_fellmoor_parts_home}" WORKING_DIRECTORY "${_fellmoor_parts_dir}"
        LABELS "${_fellmoor_parts_name}" COST ${_size})
endforeach()
