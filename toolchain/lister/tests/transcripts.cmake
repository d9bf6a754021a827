# Transcript tests of qp44list. Every test runs in a fresh directory that withfixtures fills with
# the fixtures (ZOBJ files from zobjgen descriptions, ROM hex images and code from romhexgen, text and
# binary files) before the lister runs.
set(lister_fixture_run bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/withfixtures $<TARGET_FILE:zobjgen>
    $<TARGET_FILE:romhexgen> ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures --)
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
# Default options alone, without a file anywhere: the usage page, once.
lister_transcript(environment-only ENV QP44LISTARG=-W)
lister_transcript(unknown-option ARGS -Q t.txt STATUS 1)
lister_transcript(option-file ARGS @opts t.txt)
lister_transcript(missing-option-file ARGS @nothere t.txt STATUS 1)
lister_transcript(slash-is-a-file ARGS /O STATUS 1)
lister_transcript(z-help ARGS -Z)
# A long word with conversions in it: printed as it is, the joined text cut at 160 characters.
lister_transcript(long-option ARGS -%s%nxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx STATUS 1)
lister_transcript(output-file ARGS -O out.txt t.txt a.zob ENV SHOW=out.txt)

# Hex and code dumps.
lister_transcript(hex-binary ARGS -H b.bin)
lister_transcript(hex-zobj ARGS -H a.zob)
lister_transcript(hex-five-bytes ARGS -H -ZS 0x10 -ZE 0x15 rows.bin)
lister_transcript(decode-unknown-binary ARGS -T b.bin)
lister_transcript(code-range ARGS -ZD -ZS 0x10 -ZE 0x1C -ZO 0x1000 code.bin)
lister_transcript(code-position-not-a-number ARGS -ZD -ZS 0x1q code.bin STATUS 1)
lister_transcript(code-start-outside ARGS -H -ZS 1000 code.bin STATUS 1)
# The hex columns of -H carry the bytes od shows.
qp44_transcript(qp44list.hex-matches-od
    COMMAND ${lister_fixture_run} bash -c
            "cmp <($<TARGET_FILE:qp44list> -H rows.bin | cut -c10-44 | tr -d ' \\n') <(od -An -v -tx1 rows.bin | tr -d ' \\n' | tr a-f A-F) && echo same"
    EXPECT tests/expected/hex-matches-od.out)
# ROM hex images.
lister_transcript(rom-kinds ARGS rom4.hex rom1.hex rom4-split.hex bad-short.hex bad-top.hex bad-forward.hex
                  bad-entry.hex t.txt)
lister_transcript(rom-report ARGS -T rom4.hex)
lister_transcript(rom-report-split ARGS -T rom4-split.hex)
lister_transcript(rom-bootstrap-c4 ARGS -ZT rom4.hex)
lister_transcript(rom-bootstrap-c1 ARGS -ZT rom1.hex)
lister_transcript(rom-bootstrap-no-call ARGS -ZT rom4-nocall.hex rom1-nocall.hex)
# The output file may not be one of the input files, under any of its names; the input stays.
lister_transcript(output-is-input ARGS -O t.txt t.txt STATUS 1 ENV SHOW=t.txt)
lister_transcript(output-is-input-by-path ARGS -T -O ./t.txt a.zob t.txt STATUS 1 ENV SHOW=t.txt)
lister_transcript(output-is-input-by-link ARGS -O t-link.txt t.txt STATUS 1 ENV SHOW=t.txt)
# A listing that cannot be written whole (a file-size limit) leaves the old output file as it was
# and nothing else behind.
qp44_transcript(qp44list.output-write-fails
    COMMAND ${lister_fixture_run} bash -c
            "cp t.txt old.txt\n${PROJECT_SOURCE_DIR}/tests/tools/fsizelimit 2048 $<TARGET_FILE:qp44list> -H -O t.txt big.txt\necho status $?\ncmp t.txt old.txt && echo kept\nls -A | grep '^[.]' | grep -v actual-output\ntrue"
    EXPECT tests/expected/output-write-fails.out)

# ZOBJ listings.
lister_transcript(zobj-records ARGS -T a.zob)
lister_transcript(zobj-records-every-kind ARGS -T full.zob)
lister_transcript(zobj-records-debug-file ARGS -T p.dbg)
lister_transcript(zobj-records-library ARGS -T x.lib)
lister_transcript(zobj-records-table-past-its-bytes ARGS -T past-table.lku STATUS 1)
lister_transcript(zobj-records-bad-expression ARGS -T bad-expr.zob STATUS 1)
lister_transcript(zobj-records-bad-level ARGS -T bad-level.zob STATUS 1)
# A local-symbol count at the 32-bit limit: the ids are printed as the records give them.
lister_transcript(zobj-records-huge-local-count ARGS -T huge-locals.zob)
lister_transcript(zobj-code-hex ARGS -C c1.zob)
lister_transcript(zobj-code-c1 ARGS -ZC c1.zob)
lister_transcript(zobj-code-c1-further-set ARGS -ZC -ZX QP66 c1.zob)
lister_transcript(zobj-index ARGS -N x.lib twice.lib)
lister_transcript(zobj-index-not-a-library ARGS -N p.lku STATUS 1)
lister_transcript(zobj-reference ARGS -R main -T twice.lib)
lister_transcript(zobj-reference-all-modes ARGS -R other -N -S -X -E -M -A -T twice.lib)
lister_transcript(zobj-reference-unknown ARGS -R nothere -T twice.lib STATUS 1)
lister_transcript(zobj-reference-alone ARGS -R main twice.lib STATUS 1)
lister_transcript(zobj-symbols ARGS -A full.zob)
lister_transcript(zobj-symbols-not-demangled ARGS -A -ZDDM full.zob)
lister_transcript(zobj-modules ARGS -M full.zob)
lister_transcript(zobj-exports ARGS -E full.zob)
lister_transcript(zobj-exports-wide ARGS -E -ZW full.zob)
lister_transcript(zobj-imports ARGS -X imports.zob)
lister_transcript(zobj-sections ARGS -S full.zob)
lister_transcript(zobj-sections-refuse-debug-file ARGS -S p.dbg STATUS 1)
# The table sections are stepped over by their byte counts: the symbols after them still list.
lister_transcript(zobj-tables-stepped-over ARGS -A -M -E mapped.lku)
