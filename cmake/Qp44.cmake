# Helpers shared by every folder's CMakeLists.txt.

# The entry of every unit test program: GoogleTest's, but a run that only skipped cases can say so.
add_library(qp44_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/gtestmain/main.cpp)
target_link_libraries(qp44_test_main PUBLIC GTest::gtest GTest::gmock)

# Test programs are compiled in batches of QP44_TEST_BATCH sources (CMake's unity build: one
# compilation parses GoogleTest and the project's headers once for the batch, and emits each inline
# function once). Sources listed in QP44_TEST_ALONE are compiled alone: their file-local names clash
# with another source's of the same program (a compile error in the batch shows which).
set(QP44_TEST_BATCH 8 CACHE STRING "Sources of a test program compiled together (0 or 1: each alone)")
set(QP44_TEST_ALONE
    debugger/engine/tests/memorycache_test.cpp
    debugger/gui/gw/tests/layout_test.cpp
    debugger/gui/gw/tests/lists_test.cpp
    debugger/target/dcu/tests/dcu3_test.cpp
    debugger/target/tests/tapkernelevents_test.cpp
    debugger/target/tests/traceconfig_test.cpp
    debugger/values/tests/typedvalue_test.cpp
    debugger/windows/tests/element_test.cpp
    mapview/dbgview/tests/window_test.cpp
    osaware/tests/rtos_test.cpp
    platform/kitui/tests/slider_test.cpp
    platform/os/tests/event_test.cpp
    platform/os/tests/process_test.cpp
    projectmanager/shell/tests/buttonbar_test.cpp
    projectmanager/shell/tests/errorwindow_test.cpp
    projectmanager/shell/tests/execute_test.cpp
    projectmanager/shell/tests/percentvars_test.cpp
    projectmanager/shell/tests/realbuild_test.cpp
    projectmanager/widgets/tests/panes_test.cpp
    simulator/tests/channels_test.cpp
    simulator/tests/instructions_test.cpp
    simulator/tests/processes_test.cpp
    support/base/tests/options_test.cpp
    support/base/tests/stringops_test.cpp
    support/cl/tests/clwhen_test.cpp
    support/zobj/tests/zobjint_test.cpp
    toolchain/lister/tests/zobjlist_test.cpp
    toolsetplugin/import.cpp
    toolsetplugin/qp44o18.cpp
)
list(TRANSFORM QP44_TEST_ALONE PREPEND ${CMAKE_SOURCE_DIR}/)

# The time limit of every X11 check (label x11). A check's every wait is bounded on its own (see
# tests/tools/x11-wait.sh), so the limit only stops one that hangs; on a machine loaded several times
# over its cores a check that takes 3 s alone takes a minute and more (a sanitized program's start
# alone takes 10 to 15 s there). Two whole test runs side by side with builds beside them (a load of
# 35 on eight cores) took the sanitized session checks past 600 s, the keys of the dialogs to 240 s.
set(QP44_X11_TIMEOUT 600 CACHE STRING "Seconds an X11 check may take before CTest stops it")
# The checks that drive a program through a whole session (many windows, a build, a big file) take
# several times a short check's time: twice the limit.
math(EXPR QP44_X11_LONG_TIMEOUT "${QP44_X11_TIMEOUT} * 2")
# The same for the transcripts that start qp44run (and often the simulator or a unit's emulator): 2 s
# alone, 30 to 60 s and more on a machine loaded several times over.
set(QP44_TRANSCRIPT_TIMEOUT 300 CACHE STRING "Seconds a qp44run transcript may take before CTest stops it")

# qp44_unit_tests(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest program, kept out of the installation root; each of its test suites becomes one
# CTest case "<name>:<suite>" (see Qp44TestSuites.cmake), listed when ctest starts.
function(qp44_unit_tests name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} qp44_test_main GTest::gtest GTest::gmock Threads::Threads)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QP44_TEST_BIN_DIR})
    if(QP44_TEST_BATCH GREATER 1)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QP44_TEST_BATCH})
        # In a batch each source is an included file, so GCC takes a fixture in an anonymous
        # namespace with its TEST_F classes outside it for a header's type of internal linkage.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
        endif()
        foreach(src IN LISTS ARG_SOURCES)
            cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE path)
            if(path IN_LIST QP44_TEST_ALONE)
                set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
        endforeach()
    endif()

    # At ctest time, (re)list the suites when the program is newer than the list.
    set(base ${CMAKE_CURRENT_BINARY_DIR}/${name})
    file(GENERATE OUTPUT ${base}_suites_include.cmake CONTENT
"if(EXISTS [==[$<TARGET_FILE:${name}>]==])
  if(NOT EXISTS [==[${base}_suites.cmake]==] OR
     NOT [==[${base}_suites.cmake]==] IS_NEWER_THAN [==[$<TARGET_FILE:${name}>]==] OR
     NOT [==[${base}_suites.cmake]==] IS_NEWER_THAN [==[${CMAKE_SOURCE_DIR}/cmake/Qp44TestSuites.cmake]==])
    set(EXE [==[$<TARGET_FILE:${name}>]==])
    set(OUT [==[${base}_suites.cmake]==])
    set(DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
    set(PROGRAM [==[${name}]==])
    set(ENV [==[QP44_TEST_SRC=${CMAKE_SOURCE_DIR}]==])
    set(LIST_TIMEOUT 60)
    include([==[${CMAKE_SOURCE_DIR}/cmake/Qp44TestSuites.cmake]==])
  endif()
  include([==[${base}_suites.cmake]==])
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_suites_include.cmake)
endfunction()

# qp44_test_tool(<name> <sources...>)
# A program used only by the tests (a fixture generator, a stand-in for an outside program).
function(qp44_test_tool name)
    add_executable(${name} ${ARGN})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QP44_TEST_BIN_DIR})
endfunction()

# qp44_transcript(<test-name>
#     COMMAND <program> [args...]        program: a target name or a path
#     EXPECT <file>                      expected standard output (relative to the calling folder)
#     [STATUS <n>]                       expected exit status (default 0)
#     [STDIN <file>]                     standard input (default: empty)
#     [ENV <NAME=value>...]              environment settings (NAME= alone removes the variable)
#     [FIXTURES <file>...]               files copied into the fresh working directory
#     [FILTER <sed-expression>...]       applied to the actual output before comparing
#     [MERGE_STDERR])                    compare standard error together with standard output
# Runs the program in a fresh empty working directory; any occurrence of that directory's path in
# the output reads as @WORKDIR@, and the build root as @ROOT@.
function(qp44_transcript name)
    cmake_parse_arguments(ARG "MERGE_STDERR" "EXPECT;STATUS;STDIN" "COMMAND;ENV;FIXTURES;FILTER" ${ARGN})
    if(NOT ARG_STATUS)
        set(ARG_STATUS 0)
    endif()
    list(POP_FRONT ARG_COMMAND program)
    if(TARGET ${program})
        set(program $<TARGET_FILE:${program}>)
    endif()
    set(opts --expect ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_EXPECT} --status ${ARG_STATUS} --root ${CMAKE_BINARY_DIR})
    if(ARG_STDIN)
        list(APPEND opts --stdin ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_STDIN})
    endif()
    foreach(e IN LISTS ARG_ENV)
        list(APPEND opts --env "${e}")
    endforeach()
    foreach(f IN LISTS ARG_FIXTURES)
        list(APPEND opts --fixture ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    endforeach()
    foreach(f IN LISTS ARG_FILTER)
        list(APPEND opts --filter "${f}")
    endforeach()
    if(ARG_MERGE_STDERR)
        list(APPEND opts --merge-stderr)
    endif()
    add_test(NAME ${name}
             COMMAND ${CMAKE_SOURCE_DIR}/tests/transcript ${opts} -- ${program} ${ARG_COMMAND})
endfunction()

# qp44_target_module(<name> SOURCES <files...> LIBS <targets...> [OUTPUT_DIRECTORY <dir>])
# A library loaded by name, "<name>.so" without the "lib" prefix (in build/lib/ unless told
# otherwise). Only what the sources mark for export is visible: every static library linked in
# binds inside the module, so the module carries its own copy of it.
function(qp44_target_module name)
    cmake_parse_arguments(ARG "" "OUTPUT_DIRECTORY" "SOURCES;LIBS" ${ARGN})
    add_library(${name} MODULE ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
    set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    if(ARG_OUTPUT_DIRECTORY)
        set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
    endif()
endfunction()
