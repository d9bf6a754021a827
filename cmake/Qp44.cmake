# Helpers shared by every folder's CMakeLists.txt.

# qp44_unit_tests(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest program, kept out of the installation root; each test case becomes one CTest case.
function(qp44_unit_tests name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QP44_TEST_BIN_DIR})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "QP44_TEST_SRC=${CMAKE_SOURCE_DIR}")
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
