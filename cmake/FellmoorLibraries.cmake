# The project's own code, as static libraries layered like the source tree:
#
#   fellmoor_common       common/                      non-GUI JUCE only
#   fellmoor_params       params/                      non-GUI JUCE only: parameter ids and texts
#   fellmoor_engine       engine/                      non-GUI JUCE only
#   fellmoor_persistence  persistence/*.cpp            non-GUI JUCE only, yaml-cpp
#   fellmoor_ui_resources ui/resources/                common/ and JUCE's GUI: layouts, themes
#   fellmoor_ui_widgets   ui/widgets/                  the widget toolkit, over ui/resources/
#   fellmoor_processor    processor/                   objects of fellmoor_app, no GUI folder
#   fellmoor_app          the feature folders of ui/, automation/
#   fellmoor_standalone   standalone/                  linked by the standalone program only
#
# Sources are picked up by folder, so adding a file needs no edit here. Code that is a
# member of the processor or touches the editor lives in the GUI-capable layers; the
# engine layers cannot even include a GUI header.
#
# Includes run one way: each engine-side library sees the source tree only through a folder
# of its own that links its own source folders, and gets the layers below through the
# libraries it links. An include of a higher layer (or of a layer not linked) fails to compile.
# The processor is held the same way: it sees processor/ and the engine layers, never ui/,
# automation/ or standalone/; what the editor side keeps for it reaches it through
# processor/EditorSide.h, which ui/ implements.
# The widget toolkit sees only common/ and the ui folders below it: a feature's widget type
# reaches it through WidgetFactory's registration, never through an include.

function(fellmoor_collect_sources out_var)
    set(_all)
    foreach(_pattern IN LISTS ARGN)
        file(GLOB _found CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${_pattern}")
        list(APPEND _all ${_found})
    endforeach()
    set(${out_var} ${_all} PARENT_SCOPE)
endfunction()

# Creates a static library from the given globs, or an interface library while the
# folders hold no source yet, so dependants link the same name either way.
function(fellmoor_add_library name)
    fellmoor_collect_sources(_sources ${ARGN})
    if(_sources)
        add_library(${name} STATIC ${_sources})
        target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
        target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}")
    endif()
endfunction()

# A folder in the build tree holding links to the given source folders only; a target that
# takes it as its include folder sees exactly those folders of the source tree.
function(fellmoor_layer_include_dir out_var layer)
    set(_dir "${CMAKE_BINARY_DIR}/layers/${layer}")
    file(MAKE_DIRECTORY "${_dir}")
    foreach(_folder IN LISTS ARGN)
        if(NOT EXISTS "${_dir}/${_folder}")
            get_filename_component(_parent "${_dir}/${_folder}" DIRECTORY)
            file(MAKE_DIRECTORY "${_parent}")
            file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${_folder}" "${_dir}/${_folder}" SYMBOLIC)
        endif()
    endforeach()
    set(${out_var} "${_dir}" PARENT_SCOPE)
endfunction()

# Replaces the whole-tree include folder of a library made by fellmoor_add_library with one
# that shows only the given source folders.
function(fellmoor_restrict_includes name)
    fellmoor_layer_include_dir(_dir ${name} ${ARGN})
    get_target_property(_type ${name} TYPE)
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
        set_property(TARGET ${name} PROPERTY INCLUDE_DIRECTORIES "${_dir}")
    endif()
    set_property(TARGET ${name} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${_dir}")
endfunction()

function(fellmoor_link name)
    get_target_property(_type ${name} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY")
        cmake_parse_arguments(_l "" "" "PUBLIC;PRIVATE;INTERFACE" ${ARGN})
        target_link_libraries(${name} INTERFACE ${_l_PUBLIC} ${_l_PRIVATE} ${_l_INTERFACE})
    else()
        target_link_libraries(${name} ${ARGN})
    endif()
endfunction()

# libfswatch ships its shared library in a subfolder of the multiarch folder.
find_library(FELLMOOR_FSWATCH_LIBRARY NAMES fswatch
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/libfswatch REQUIRED NO_DEFAULT_PATH)
get_filename_component(_fswatch_dir "${FELLMOOR_FSWATCH_LIBRARY}" DIRECTORY)
add_library(fellmoor_fswatch INTERFACE)
target_link_libraries(fellmoor_fswatch INTERFACE "${FELLMOOR_FSWATCH_LIBRARY}")
target_link_options(fellmoor_fswatch INTERFACE "-Wl,-rpath,${_fswatch_dir}")

fellmoor_add_library(fellmoor_common common/*.cpp common/platform/*.cpp)
fellmoor_restrict_includes(fellmoor_common common)
fellmoor_link(fellmoor_common PUBLIC fellmoor_juce_engine_headers INTERFACE fellmoor_juce)

fellmoor_add_library(fellmoor_params params/*.cpp)
fellmoor_restrict_includes(fellmoor_params params)
fellmoor_link(fellmoor_params PUBLIC fellmoor_common fellmoor_juce_engine_headers INTERFACE fellmoor_juce)

fellmoor_add_library(fellmoor_engine engine/*.cpp)
fellmoor_restrict_includes(fellmoor_engine engine)
fellmoor_link(fellmoor_engine PUBLIC fellmoor_params fellmoor_common fellmoor_juce_engine_headers
    INTERFACE fellmoor_juce)

fellmoor_add_library(fellmoor_persistence persistence/*.cpp)
fellmoor_restrict_includes(fellmoor_persistence persistence)
fellmoor_link(fellmoor_persistence PUBLIC fellmoor_engine fellmoor_common fellmoor_juce_engine_headers
    PRIVATE yaml-cpp INTERFACE fellmoor_juce)

# The automation socket's system calls, without the framework: the command-line client
# links them too.
fellmoor_add_library(fellmoor_automation_platform automation/platform/*.cpp)
add_library(fellmoor_pipe_client STATIC automation/pipe-client/PipeClient.cpp)
target_link_libraries(fellmoor_pipe_client PUBLIC fellmoor_automation_platform)
target_compile_options(fellmoor_pipe_client PRIVATE -Wall -Wextra -Wno-unused-parameter)
add_executable(fellmoor-pipe automation/pipe-client/PipeClientMain.cpp)
target_link_libraries(fellmoor-pipe PRIVATE fellmoor_pipe_client)

fellmoor_add_library(fellmoor_ui_resources ui/resources/*.cpp ui/resources/platform/*.cpp)
fellmoor_restrict_includes(fellmoor_ui_resources ui/resources)
fellmoor_link(fellmoor_ui_resources PUBLIC fellmoor_common fellmoor_juce yaml-cpp fellmoor_fswatch)

fellmoor_add_library(fellmoor_ui_widgets ui/widgets/*.cpp)
fellmoor_restrict_includes(fellmoor_ui_widgets ui/widgets)
fellmoor_link(fellmoor_ui_widgets PUBLIC fellmoor_ui_resources fellmoor_common fellmoor_juce)

# The processor's objects go into fellmoor_app's archive: the editor side it declares is
# defined in ui/, and one archive needs no link order between the two.
fellmoor_collect_sources(_processor_sources processor/*.cpp)
add_library(fellmoor_processor OBJECT ${_processor_sources})
target_compile_options(fellmoor_processor PRIVATE -Wall -Wextra -Wno-unused-parameter)
fellmoor_restrict_includes(fellmoor_processor processor)
target_link_libraries(fellmoor_processor PUBLIC fellmoor_persistence fellmoor_engine fellmoor_common
    fellmoor_juce)

fellmoor_add_library(fellmoor_app
    ui/editor/*.cpp ui/vortane/*.cpp ui/curves/*.cpp ui/surround/*.cpp ui/presets/*.cpp
    automation/*.cpp)
fellmoor_link(fellmoor_app PUBLIC fellmoor_processor fellmoor_ui_widgets fellmoor_ui_resources fellmoor_persistence
    fellmoor_engine fellmoor_common fellmoor_juce yaml-cpp fellmoor_fswatch fellmoor_automation_platform)

fellmoor_add_library(fellmoor_standalone standalone/*.cpp standalone/platform/*.cpp)
fellmoor_link(fellmoor_standalone PUBLIC fellmoor_app)

fellmoor_precompile_headers(fellmoor_common engine ${FELLMOOR_PCH_ENGINE})
fellmoor_precompile_headers(fellmoor_params engine ${FELLMOOR_PCH_ENGINE})
fellmoor_precompile_headers(fellmoor_engine engine ${FELLMOOR_PCH_ENGINE})
fellmoor_precompile_headers(fellmoor_persistence engine ${FELLMOOR_PCH_ENGINE})
# The processor makes the GUI-side set: a target that reuses a set depends on its maker.
fellmoor_precompile_headers(fellmoor_processor app ${FELLMOOR_PCH_APP})
fellmoor_precompile_headers(fellmoor_ui_resources app ${FELLMOOR_PCH_APP})
fellmoor_precompile_headers(fellmoor_ui_widgets app ${FELLMOOR_PCH_APP})
fellmoor_precompile_headers(fellmoor_app app ${FELLMOOR_PCH_APP})
fellmoor_precompile_headers(fellmoor_standalone standalone ${FELLMOOR_PCH_APP})

# The maker's release site (host and any port): the update check's release document and the
# downloads page are served there. Empty in builds that have no site to ask.
set(FELLMOOR_RELEASE_SITE "" CACHE STRING "Host of the maker's release site, empty for none")
target_compile_definitions(fellmoor_app PRIVATE "FELLMOOR_RELEASE_SITE=\"${FELLMOOR_RELEASE_SITE}\"")

# The control-curve evaluation is what the audio plays: keep every float operation rounded
# in the written order (no fused multiply-add), whatever flags the build adds.
set_source_files_properties("${CMAKE_SOURCE_DIR}/ui/curves/CurveEditorEvaluation.cpp"
    TARGET_DIRECTORY fellmoor_app PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")

include(${CMAKE_CURRENT_LIST_DIR}/FellmoorUnityBuild.cmake)
foreach(_library fellmoor_common fellmoor_params fellmoor_engine fellmoor_persistence fellmoor_processor
        fellmoor_ui_resources fellmoor_ui_widgets fellmoor_app fellmoor_standalone)
    fellmoor_unity_groups(${_library})
endforeach()
