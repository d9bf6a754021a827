# Run by CTest (through the include file qp44_unit_tests writes): lists the suites of one
# GoogleTest program and writes a CTest case for each suite, "<program>:<suite>", which runs the
# program on that suite's cases alone. A process per suite instead of a process per case: each
# start of a sanitizer build costs a fifth to half a second of CPU, and there are thousands of
# cases. A failing case is still named in the output ("[  FAILED  ] <suite>.<case>").
#
# Variables: EXE (the program), OUT (the CTest file to write), DIR (working directory),
# PROGRAM (the name in front of the suite), ENV (a list of NAME=value for the cases),
# LIST_TIMEOUT (seconds for the listing).
execute_process(COMMAND "${EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${DIR}"
                TIMEOUT ${LIST_TIMEOUT}
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE listing_errors
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${EXE} failed (${result}):\n${listing}${listing_errors}")
endif()

# Brackets of any kind are kept out of the list handling; suite names never hold them.
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "[" "" listing "${listing}")
string(REPLACE "]" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

# One bracket argument, so that the settings reach the property as one list.
set(env "QP44_TEST_SKIPPED_STATUS=77")
foreach(e IN LISTS ENV)
    string(APPEND env ";${e}")
endforeach()

set(script "")
foreach(line IN LISTS lines)
    # Suites stand at the start of a line and end with '.', possibly followed by "  # TypeParam = ...";
    # their cases are indented.
    if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
        set(suite "${CMAKE_MATCH_1}")
        set(name "${PROGRAM}:${suite}")
        string(APPEND script
            "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
            "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${DIR}]==]"
            " SKIP_RETURN_CODE 77 ENVIRONMENT [==[${env}]==])\n")
        if(suite MATCHES "^DISABLED_")
            string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
        endif()
    endif()
endforeach()
file(WRITE "${OUT}" "${script}")
