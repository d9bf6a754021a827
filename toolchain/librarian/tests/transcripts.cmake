# Transcript tests of qp44libr: reports (standard error) and progress lines (standard output)
# together. Every test runs in a fresh directory that withfixtures fills with the fixtures.
set(librarian_fixture_run bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/withfixtures $<TARGET_FILE:zobjgen>
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures --)

function(librarian_transcript name)
    cmake_parse_arguments(ARG "" "STATUS" "ARGS;ENV" ${ARGN})
    if(NOT ARG_STATUS)
        set(ARG_STATUS 0)
    endif()
    qp44_transcript(qp44libr.${name}
        COMMAND ${librarian_fixture_run} $<TARGET_FILE:qp44libr> ${ARG_ARGS}
        EXPECT tests/expected/${name}.out
        STATUS ${ARG_STATUS}
        ENV QP44LIBRARG= QP44ROOT= ${ARG_ENV}
        MERGE_STDERR)
endfunction()

# The command line.
librarian_transcript(usage)
librarian_transcript(hidden-options ARGS -Z)
librarian_transcript(default-options ARGS a.zob ENV QP44LIBRARG=-I)
librarian_transcript(unknown-option ARGS -Q a.zob STATUS 1)
librarian_transcript(value-option-without-value ARGS a.zob -O STATUS 1)
librarian_transcript(unreadable-option-file ARGS @nothere a.zob STATUS 1)
librarian_transcript(second-extract ARGS -EXa -exb a.zob STATUS 1)
librarian_transcript(file-list ARGS -Z -f nested.cmd a.zob -o z.lib)

# Indirect files.
librarian_transcript(indirect-file ARGS -I -F "list{semi} x.cmd")
librarian_transcript(indirect-missing ARGS -F nothere.cmd STATUS 1)
librarian_transcript(indirect-without-files ARGS -F nofiles.cmd a.zob STATUS 1)
librarian_transcript(indirect-invalid-option ARGS -F badoption.cmd a.zob STATUS 1)
librarian_transcript(indirect-two-outputs ARGS -F twooutputs.cmd a.zob STATUS 1)
librarian_transcript(indirect-missing-include ARGS -F missinginclude.cmd a.zob STATUS 1)
librarian_transcript(indirect-not-processed ARGS -F broken.cmd a.zob STATUS 1)

# Building.
librarian_transcript(progress ARGS -I a.zob b.zob)
librarian_transcript(duplicate-symbols ARGS a.zob dup.zob)
librarian_transcript(earlier-toolset ARGS old.zob)
librarian_transcript(mixed-kinds ARGS a.zob u.lku STATUS 1)
librarian_transcript(no-entries ARGS none.zob STATUS 1)
librarian_transcript(not-zobj ARGS a.zob t.txt STATUS 1)
librarian_transcript(missing-input ARGS a.zob nothere.zob STATUS 1)
# A text whose length runs far past the end of the file.
librarian_transcript(text-past-end ARGS longtext.zob STATUS 1)

# Separating, extracting and replacing.
librarian_transcript(separate ARGS -I -X three.lib)
librarian_transcript(separate-one-source ARGS -X parts.lib)
# Each object without a source name is a file of its own, never part of its neighbour's.
librarian_transcript(separate-nameless ARGS -I -X nameless.lib)
librarian_transcript(extract-nameless ARGS -I -EXsym nameless.lib)
librarian_transcript(extract ARGS -I -EXsym three.lib)
librarian_transcript(extract-to-output ARGS -EXsym -O first.zob three.lib)
librarian_transcript(replace ARGS -I big.lib new.zob -Rsym)
librarian_transcript(replace-other-core ARGS big.lib newc1.zob -Rsym STATUS 1)
librarian_transcript(replace-without-object ARGS big.lib -Rsym STATUS 1)
librarian_transcript(replace-with-library ARGS big.lib parts.lib -Rsym STATUS 1)

# A replacement killed at any moment leaves the library as it was or complete, never anything else.
add_test(NAME qp44libr.replace-killed
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/killreplace $<TARGET_FILE:qp44libr> $<TARGET_FILE:zobjgen>)
