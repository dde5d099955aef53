# Unity builds of the product's libraries. Most of a source file's compile time goes to what
# every file of a layer shares (JUCE's headers and the templates they instantiate), so the
# files of a source folder are compiled a few at a time, one translation unit per group, at the
# product's own optimisation level.
#
# A file's group depends only on its folder and a hash of its own name, never on which other
# files exist, so adding a file moves no other file (only a folder growing past a multiple of
# FELLMOOR_UNITY_FILES_PER_GROUP files is regrouped, and every folder compiles clash-free as one
# translation unit). The groups show as Unity/unity_<folder>_<n>_cxx.cxx in the build folder.
#
# Files of a folder share translation units, so a file-local helper or constant must not take
# a name another file of its folder uses for something else: give it a name of its own, or
# share one definition through a header. No using-directive or macro at file scope that a
# group-mate could trip over. Files under platform/ (system headers and their macros), files
# with their own compile options and files holding main() compile alone.

option(FELLMOOR_UNITY_BUILD "Compile the product's libraries in groups of files per folder" ON)
set(FELLMOOR_UNITY_FILES_PER_GROUP 16 CACHE STRING
    "Files per translation unit (about) in the product's unity builds")

function(fellmoor_unity_groups name)
    if(NOT FELLMOOR_UNITY_BUILD OR NOT TARGET ${name})
        return()
    endif()
    get_target_property(_type ${name} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY")
        return()
    endif()
    get_target_property(_sources ${name} SOURCES)
    set(_grouped)
    set(_folders)
    foreach(_source IN LISTS _sources)
        if(NOT _source MATCHES "\\.cpp$" OR _source MATCHES "/platform/")
            set_source_files_properties("${_source}" TARGET_DIRECTORY ${name}
                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            continue()
        endif()
        get_source_file_property(_options "${_source}" TARGET_DIRECTORY ${name} COMPILE_OPTIONS)
        # A program's entry point stays in an object of its own: a test that links the library
        # must not pull it in with a group-mate.
        file(STRINGS "${_source}" _entry REGEX "^int main ")
        if(_options OR _entry)
            set_source_files_properties("${_source}" TARGET_DIRECTORY ${name}
                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            continue()
        endif()
        get_filename_component(_dir "${_source}" DIRECTORY)
        file(RELATIVE_PATH _folder "${CMAKE_SOURCE_DIR}" "${_dir}")
        string(MAKE_C_IDENTIFIER "${_folder}" _folder)
        list(APPEND _grouped "${_source}")
        list(APPEND _folders "${_folder}")
        if(NOT DEFINED _count_${_folder})
            set(_count_${_folder} 0)
        endif()
        math(EXPR _count_${_folder} "${_count_${_folder}} + 1")
    endforeach()
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    foreach(_source _folder IN ZIP_LISTS _grouped _folders)
        math(EXPR _groups "(${_count_${_folder}} + ${FELLMOOR_UNITY_FILES_PER_GROUP} - 1) / ${FELLMOOR_UNITY_FILES_PER_GROUP}")
        get_filename_component(_file "${_source}" NAME)
        string(MD5 _hash "${_file}")
        string(SUBSTRING "${_hash}" 0 6 _hash)
        math(EXPR _group "0x${_hash} % ${_groups}")
        set_source_files_properties("${_source}" TARGET_DIRECTORY ${name}
            PROPERTIES UNITY_GROUP "${_folder}_${_group}")
    endforeach()
endfunction()
