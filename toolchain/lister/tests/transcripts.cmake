# Transcript tests of qp44list. Every test runs in a fresh directory that withfixtures fills with
# the fixtures (ZOBJ files from zobjgen descriptions, text and binary files) before the lister runs.
set(lister_fixture_run bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/withfixtures $<TARGET_FILE:zobjgen>
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures --)
# The build stamp of the version line changes with every build.
set(lister_stamp "s/Version 6\\.03\\.00 ([^)]*)/Version 6.03.00 (BUILD)/")

function(lister_transcript name)
    cmake_parse_arguments(ARG "" "STATUS" "ARGS;ENV" ${ARGN})
    if(NOT ARG_STATUS)
        set(ARG_STATUS 0)
    endif()
    qp44_transcript(qp44list.${name}
        COMMAND ${lister_fixture_run} $<TARGET_FILE:qp44list> ${ARG_ARGS}
        EXPECT tests/expected/${name}.out
        STATUS ${ARG_STATUS}
        ENV QP44LISTARG= QP44ROOT= ${ARG_ENV}
        FILTER ${lister_stamp})
endfunction()

lister_transcript(usage)
lister_transcript(version ARGS -I)
lister_transcript(version-and-kind ARGS -I t.txt)
lister_transcript(kinds ARGS -L sub a.zob x.lib p.lku p.dbg e.bin t.txt b.bin l.lib s.txt)
lister_transcript(refuse-empty ARGS -A e.bin STATUS 1)
lister_transcript(refuse-debug ARGS -A p.dbg STATUS 1)
lister_transcript(text ARGS -T t.txt)
lister_transcript(text-then-binary ARGS -T big.txt STATUS 1)
lister_transcript(environment ARGS t.txt ENV QP44LISTARG=-W)
lister_transcript(unknown-option ARGS -Q t.txt STATUS 1)
lister_transcript(option-file ARGS @opts t.txt)
lister_transcript(missing-option-file ARGS @nothere t.txt STATUS 1)
lister_transcript(slash-is-a-file ARGS /O STATUS 1)
lister_transcript(z-help ARGS -Z)
# A long word with conversions in it: printed as it is, the joined text cut at 160 characters.
lister_transcript(long-option ARGS -%s%nxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx STATUS 1)
lister_transcript(output-file ARGS -O out.txt t.txt a.zob ENV SHOW=out.txt)
