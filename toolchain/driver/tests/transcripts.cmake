# Transcript tests of qp44cc. Every test runs in a fresh directory (also the home directory) that
# withfixtures fills with a toolset root, whose qp44cc.cfg is the shipped one or a variant of it.
function(driver_transcript name)
    cmake_parse_arguments(ARG "" "STATUS;ROOT" "ARGS;ENV" ${ARGN})
    if(NOT ARG_STATUS)
        set(ARG_STATUS 0)
    endif()
    if(NOT ARG_ROOT)
        set(ARG_ROOT shipped)
    endif()
    qp44_transcript(qp44cc.${name}
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/withfixtures ${PROJECT_SOURCE_DIR}/stdcfg/qp44cc.cfg
                ${ARG_ROOT} -- $<TARGET_FILE:qp44cc> ${ARG_ARGS}
        EXPECT tests/expected/${name}.out
        STATUS ${ARG_STATUS}
        ENV QP44CCARG= EDG_ARG= QP44EDGARG= ${ARG_ENV})
endfunction()

# The pages.
driver_transcript(usage)
driver_transcript(help ARGS -help)
driver_transcript(hidden ARGS -z)
driver_transcript(version ARGS -V)
driver_transcript(help-then-version ARGS -help -V)
driver_transcript(default-options-split ENV QP44CCARG=-V|-help)
driver_transcript(edg-arg-after-command-line ARGS -help ENV EDG_ARG=-V)
driver_transcript(option-file ARGS @opts)
driver_transcript(missing-option-file ARGS @nothere STATUS 1)
driver_transcript(added-option-in-usage ROOT xopt)

# The configuration.
driver_transcript(no-configuration ARGS -V ROOT none STATUS 1)
driver_transcript(missing-libfile-list ARGS -V ROOT nolib STATUS 1)
driver_transcript(commandline-lacks-tool-words ARGS -V ROOT badline STATUS 1)
driver_transcript(script-and-procedure ARGS -T "a b{semi}x.cl" -p hello main.c)
driver_transcript(invalid-processor-in-script ARGS -T core3.cl main.c STATUS 1)
driver_transcript(processor-mismatch-in-script ARGS -c1 -T core2.cl main.c STATUS 1)

# Input files and option errors.
driver_transcript(unknown-filetype ARGS foo.xyz STATUS 1)
driver_transcript(directory-as-input ARGS dir/ STATUS 1)
driver_transcript(in-suffices-without-type ARGS -in-suffices foo=.x STATUS 1)
driver_transcript(in-suffices-without-equals ARGS -in-suffices cfile STATUS 1)
driver_transcript(in-suffices-replaces-list ARGS -in-suffices cfile=.i x.c STATUS 1)
driver_transcript(processor-mismatch ARGS -c1 -c2 STATUS 1)
driver_transcript(prefix-of-a-flag ARGS -edgx STATUS 1)
driver_transcript(cxx-option ARGS -CXX=g++ STATUS 1)
driver_transcript(two-procedures ARGS -p a -p b STATUS 1)
driver_transcript(tone-without-directory ARGS -tone {empty} STATUS 1)
driver_transcript(syntax-error-in-default-options ENV "QP44CCARG=-g \"open" STATUS 1)
