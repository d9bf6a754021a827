# Transcript tests of qvemi: the messages on standard output, then the files the run wrote.
set(qvemi_runshow ${CMAKE_CURRENT_SOURCE_DIR}/tests/runshow)

# The build stamp of the usage and version pages changes with every build.
set(qvemi_stamp "s/Version 2\\.2 ([^)]*)/Version 2.2 (BUILD)/" "s/^Version: 2\\.2 .*/Version: 2.2 BUILD/")

# qvemi_transcript(<name> [FILES <file>...] ARGS <args>... [STATUS <n>] [FIXTURES <file>...] [STDIN <file>])
function(qvemi_transcript name)
    cmake_parse_arguments(ARG "" "STATUS;STDIN" "FILES;ARGS;FIXTURES" ${ARGN})
    if(NOT ARG_STATUS)
        set(ARG_STATUS 0)
    endif()
    set(fixtures)
    foreach(f IN LISTS ARG_FIXTURES)
        list(APPEND fixtures tests/fixtures/${f})
    endforeach()
    set(stdin)
    if(ARG_STDIN)
        set(stdin STDIN tests/fixtures/${ARG_STDIN})
    endif()
    qp44_transcript(qvemi.${name}
        COMMAND ${qvemi_runshow} ${ARG_FILES} -- $<TARGET_FILE:qvemi> ${ARG_ARGS}
        EXPECT tests/expected/${name}.out
        STATUS ${ARG_STATUS}
        ENV QVEMIARG= QP44ROOT=
        FIXTURES ${fixtures}
        FILTER ${qvemi_stamp}
        ${stdin})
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
qvemi_transcript(bank-numbers ARGS -bank 12 -bank3 -bank 4 -bank x -chip emi4 -bank 5 -numofbanks 4 -bank 5 STATUS 1)
qvemi_transcript(dram-types ARGS -bank 2 -type DRAM -chip emi2 -bank 3 -type D -chip emi4 -type dram -type Q STATUS 1)
qvemi_transcript(numofbanks-and-lock FILES l.cfg
                 ARGS -numofbanks 4 -numofbanks 5 -chip emi4 -lock 40 -lock 3 -bank 1 -regvalue 1 -o l.cfg)
qvemi_transcript(register-number-and-base ARGS -regnum 4 -base-address 100 -chip emi3 -base-address 100 -padlogic-on
                 -chip emi4 -padlogic 1 -padlogic-off -gencfg 0 -chip emi3 -gencfg 0 -lock 1 STATUS 1)
qvemi_transcript(sdram-on-emi2 FILES x.cfg ARGS -chip emi3 -bank 0 -type S -chip emi2 -o x.cfg STATUS 1)
qvemi_transcript(no-output-file ARGS -chip emi3 STATUS 1)
qvemi_transcript(cannot-open-output ARGS -o no/such/dir/x.cfg STATUS 1)
qvemi_transcript(unknown-option ARGS -nosuch STATUS 1)
# A file argument runs that file, whatever its name holds; -p runs a procedure it defined.
qp44_transcript(qvemi.file-argument
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/fileargument $<TARGET_FILE:qvemi>
    EXPECT tests/expected/file-argument.out
    ENV QVEMIARG= QP44ROOT=)
qvemi_transcript(file-argument-error ARGS bad.cl STATUS 1 FIXTURES bad.cl)
# An error of any option ends the run with status 1 and leaves the output file as it was.
qp44_transcript(qvemi.errors-write-nothing
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/errorcases $<TARGET_FILE:qvemi>
    EXPECT tests/expected/errors-write-nothing.out
    ENV QVEMIARG= QP44ROOT=)

# Pages.
qvemi_transcript(usage)
qvemi_transcript(help ARGS -help)
qvemi_transcript(help-then-version ARGS -help -v)
qvemi_transcript(version-then-help ARGS -v -help)
qvemi_transcript(hidden-options ARGS -z)
foreach(page sdram dram mpx peripheral padlogic emi4 gencfg)
    qvemi_transcript(help-${page} ARGS -help-${page})
endforeach()
# Parameter options, a few rows of each family, with the file they give.
qvemi_transcript(params-peripheral-emi2 FILES p.cfg
                 ARGS -bank 1 -accesstimeread 12 -accesstimewrite 8 -cse1timeread 1 -cse2timeread 2 -oee1timeread 1
                      -bee2timewrite 1 -csactive 3 -oeactive 2 -beactive 1 -portsize 8 -datadrivedelay 3
                      -busreleasetime 1 -latchpoint 2 -bank 2 -accesstimeread 1 -accesstimewrite 2 -o p.cfg)
qvemi_transcript(params-not-supported ARGS -weuseoeconfig 1 -mshift0 1 -chip emi3 -weuseoeconfig 1 -bursttype 1
                 -chip emi2 -bank 0 -type S -latencymode 2 -bank 1 -type S -chip 4412 -mpeg 1 -clocktristate 1 STATUS 1)
qvemi_transcript(params-dram FILES d.cfg
                 ARGS -bank 1 -type DRAM -subbanksize 16 -subbanks 2 -shiftamount 9 -rasbits 1234 -refreshrasedge 2
                      -refreshinterval 4 -rastime 2 -rase1time 2 -rase2time 1 -castime 4 -case1time 2 -case2time 1
                      -multibyte 1 -latchpoint 1 -datadrivedelay 1
                      -bank 0 -type D -castime 5 -case1time 4 -castime 4 -o d.cfg)
qvemi_transcript(params-sdram-emi3 FILES s.cfg
                 ARGS -chip emi3 -bank 0 -type S -shiftamount 10 -portsize 16 -subbanks 4 -subbanksize 128
                      -rasbits 7fffff -prechargetime 3 -refreshinterval 8 -modesetdelay 4 -refreshtime 5
                      -activatetoread 2 -activatetowrite 3 -writerecoverytime 2 -latencymode 3 -drambanks 0
                      -bursttype 1 -burstlength 3 -datadrivedelay 1 -busreleasetime 2
                      -bank 1 -type S -caslatency 9 -sdrammodereg 32 -bank 2 -type S -sdrammodereg 72 -o s.cfg)
qvemi_transcript(params-emi4 FILES e.cfg
                 ARGS -chip emi4 -bank 0 -weuseoeconfig 1 -waitpolarity 1 -devicetype 4 -devicetype 2 -datalatency 1
                      -datalatency 5 -dataholddelay 2 -burstmode 1 -cyclenotphaseread 1 -accesstimeread 127 -burstsize 16
                      -bank 1 -type S -bank 2 -type S -strobeonfalling 1 -caslatency 4 -writerecoverytime 0
                      -sdrammodereg 52 -refreshinterval 4096 -refreshinterval 7
                      -bank 3 -type M -busreleasetime 4 -extendedmpx 1 -waitstatesread 7 -waitstatesread 8
                      -clockenable 1 -flashclksel 1 -o e.cfg)
qvemi_transcript(params-padlogic FILES p.cfg
                 ARGS -chip 4410 -mshift0 1 -mshift3 1 -mpeg 1 -mwait 1 -bank3subdecode 1 -subbanksize-padlogic 1000
                      -clocktristate 0 -subbanksize-padlogic 3 -o p.cfg)
qvemi_transcript(params-gencfg FILES g.cfg
                 ARGS -chip 4412 -csa-type 1 -csd-type 1 -emi-wait 3 -bank0addshift 1 -bank4addshift 1 -bank5subdecode 1
                      -bank5subbanksize 64 -bootindicator 1 -emi-intbusreq 1 -dack0 1 -dack1 1 -emi-reqGnt 2
                      -emi-ackreq 2 -emi-reqGnt 3 -chip emi4 -csb-type 1 -o g.cfg)
qvemi_transcript(params-locked-bank FILES z.cfg ARGS -chip emi4 -lock 3 -bank 0 -busreleasetime 5 -o z.cfg)
qvemi_transcript(params-incorrect-bank-type ARGS -chip emi3 -bank 0 -type SDRAM -accesstimeread 5 -caslatency 2
                 -bank 1 -sdrammodereg 32 -latencymode 2 STATUS 1)
# Binding order: a name that begins another name stands after it.
qvemi_transcript(binding-order FILES out.cfg
                 ARGS -bank3 -oee2timewrite 1 -proc-name setup -poke-change wr -o out.cfg)
# The interactive loop.
qvemi_transcript(interactive-show ARGS -i STDIN interactive-show.in)
qvemi_transcript(interactive-reset FILES r.cfg ARGS -chip emi3 -i -o r.cfg STDIN interactive-reset.in)
qvemi_transcript(interactive-pages ARGS -i -v STDIN interactive-pages.in)
qvemi_transcript(interactive-write FILES a.cfg ARGS -i STDIN interactive-write.in STATUS 1)
qvemi_transcript(interactive-only-options ARGS -io x.cfg -icfg -ireset STATUS 1)
qvemi_transcript(dump ARGS -zdump STATUS 1)

# Reading procedures back into parameter files.
foreach(case default roundtrips procedure-forms twice dram-init emi4-four-banks read-options command-file
             interactive-parameters error-in-read-file crafted-names write-fails temporary-fails)
    qp44_transcript(qvemi.read-${case}
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/readcases $<TARGET_FILE:qvemi> ${case}
        EXPECT tests/expected/read-${case}.out
        ENV QVEMIARG= QP44ROOT=
        MERGE_STDERR)
endforeach()
