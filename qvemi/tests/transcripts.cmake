# Transcript tests of qvemi: the messages on standard output, then the files the run wrote.
set(qvemi_runshow ${CMAKE_CURRENT_SOURCE_DIR}/tests/runshow)

# qvemi_transcript(<name> [FILES <file>...] ARGS <args>... [STATUS <n>] [FIXTURES <file>...])
function(qvemi_transcript name)
    cmake_parse_arguments(ARG "" "STATUS" "FILES;ARGS;FIXTURES" ${ARGN})
    if(NOT ARG_STATUS)
        set(ARG_STATUS 0)
    endif()
    set(fixtures)
    foreach(f IN LISTS ARG_FIXTURES)
        list(APPEND fixtures tests/fixtures/${f})
    endforeach()
    qp44_transcript(qvemi.${name}
        COMMAND ${qvemi_runshow} ${ARG_FILES} -- $<TARGET_FILE:qvemi> ${ARG_ARGS}
        EXPECT tests/expected/${name}.out
        STATUS ${ARG_STATUS}
        ENV QVEMIARG= QP44ROOT=
        FIXTURES ${fixtures})
endfunction()

# Procedure files.
qvemi_transcript(emi2-default FILES emi.cfg ARGS -o emi.cfg)
qvemi_transcript(names-changed FILES x.cfg ARGS -proc-name initMem -poke-change mypoke -o x.cfg)
qvemi_transcript(emi3-one-sdram-bank FILES s.cfg ARGS -chip emi3 -bank 0 -type SDRAM -o s.cfg)
qvemi_transcript(emi3-two-sdram-banks FILES s.cfg ARGS -chip emi3 -bank 0 -type SDRAM -bank 1 -type SDRAM -o s.cfg)
qvemi_transcript(emi3-sdram-bank-1-only FILES s.cfg ARGS -chip emi3 -bank1 -type S -o s.cfg)
qvemi_transcript(emi3-4410-sdram FILES s.cfg ARGS -chip 4410 -bank 0 -type SDRAM -o s.cfg)
qvemi_transcript(emi2-dram-bank FILES d.cfg ARGS -bank 0 -type DRAM -o d.cfg)
qvemi_transcript(emi4-six-banks FILES e4.cfg ARGS -chip emi4 -o e4.cfg)
qvemi_transcript(emi4-four-banks-base-address FILES e4.cfg ARGS -chip emi4 -numofbanks 4 -base-address 10000 -o e4.cfg)
qvemi_transcript(emi4-mpx-bank FILES m.cfg ARGS -chip emi4 -bank 5 -type MPX -regnum 2 -regvalue ffffffff -o m.cfg)
qvemi_transcript(emi4-sdram-banks FILES e4.cfg
                 ARGS -chip emi4 -bank 0 -type S -bank 1 -type S -bank 2 -type S -lock 3 -sdramclksel 1 -o e4.cfg)
qvemi_transcript(padlogic-word FILES p.cfg ARGS -padlogic 298 -o p.cfg)
qvemi_transcript(gencfg-word FILES g.cfg ARGS -chip emi4 -gencfg 78000 -flashclksel 3 -mpxclksel 1 -o g.cfg)
qvemi_transcript(bank-register-refused FILES r.cfg ARGS -regnum 2 -regvalue 0 -o r.cfg)
# Control options.
qvemi_transcript(bank-numbers ARGS -bank 12 -bank3 -bank 4 -bank x -chip emi4 -bank 5 -numofbanks 4 -bank 5)
qvemi_transcript(dram-types ARGS -bank 2 -type DRAM -chip emi2 -bank 3 -type D -chip emi4 -type dram -type Q)
qvemi_transcript(numofbanks-and-lock FILES l.cfg
                 ARGS -numofbanks 4 -numofbanks 5 -numofbanks 6 -chip emi4 -lock 40 -lock 3 -bank 1 -regvalue 1 -o l.cfg)
qvemi_transcript(register-number-and-base ARGS -regnum 4 -base-address 100 -chip emi3 -base-address 100 -padlogic-on
                 -chip emi4 -padlogic 1 -padlogic-off -gencfg 0 -chip emi3 -gencfg 0 -lock 1)
qvemi_transcript(sdram-on-emi2 FILES x.cfg ARGS -chip emi3 -bank 0 -type S -chip emi2 -o x.cfg STATUS 1)
qvemi_transcript(no-output-file ARGS -chip emi3)
qvemi_transcript(cannot-open-output ARGS -o no/such/dir/x.cfg STATUS 1)
qvemi_transcript(unknown-option ARGS -nosuch STATUS 1)
# A file argument runs that file, whatever its name holds; -p runs a procedure it defined.
qp44_transcript(qvemi.file-argument
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/fileargument $<TARGET_FILE:qvemi>
    EXPECT tests/expected/file-argument.out
    ENV QVEMIARG= QP44ROOT=)
qvemi_transcript(file-argument-error ARGS bad.cl STATUS 1 FIXTURES bad.cl)
