# Transcript tests of qp44cc. Every test runs in a fresh directory (also the home directory) that
# withfixtures fills with a toolset root, whose qp44cc.cfg is the shipped one or a variant of it.
function(driver_transcript name)
    cmake_parse_arguments(ARG "FILTER" "STATUS;ROOT" "ARGS;ENV" ${ARGN})
    if(NOT ARG_STATUS)
        set(ARG_STATUS 0)
    endif()
    set(filters)
    if(ARG_FILTER)
        set(filters FILTER "s/t[0-9]*_XXXXXX/t<pid>_XXXXXX/g")
    endif()
    if(NOT ARG_ROOT)
        set(ARG_ROOT shipped)
    endif()
    qp44_transcript(qp44cc.${name}
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/withfixtures ${PROJECT_SOURCE_DIR}/stdcfg/qp44cc.cfg
                ${ARG_ROOT} -- $<TARGET_FILE:qp44cc> ${ARG_ARGS}
        EXPECT tests/expected/${name}.out
        STATUS ${ARG_STATUS}
        ENV QP44CCARG= EDG_ARG= QP44EDGARG= TMPDIR=/tmp ${ARG_ENV}
        ${filters})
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
driver_transcript(script-and-procedure ARGS -zd -T "a b{semi}x.cl" -p hello main.c)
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

# Builds through the stand-ins of the outside tools (runbuild shows the tools' argument vectors).
set(driver_tempname "s/t[0-9]*_[A-Za-z0-9]\\{6\\}/t<pid>_XXXXXX/g")
set(driver_stubname "s/t[0-9]*_\\.\\(c\\|zob\\)/t<pid>_.\\1/g")
function(driver_build name)
    cmake_parse_arguments(ARG "" "STATUS" "ARGS;ENV" ${ARGN})
    if(NOT ARG_STATUS)
        set(ARG_STATUS 0)
    endif()
    qp44_transcript(qp44cc.build.${name}
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/runbuild $<TARGET_FILE:toolstandin> $<TARGET_FILE:qp44libr>
                ${PROJECT_SOURCE_DIR}/stdcfg/qp44cc.cfg -- $<TARGET_FILE:qp44cc> ${ARG_ARGS}
        EXPECT tests/expected/build-${name}.out
        STATUS ${ARG_STATUS}
        ENV QP44CCARG= EDG_ARG= QP44EDGARG= QP44_STANDIN_FAIL= QP44_STANDIN_SLEEP= QP44_STANDIN_PRINT=
            QP44_STANDIN_DEPENDS= ${ARG_ENV}
        FILTER ${driver_tempname} ${driver_stubname})
endfunction()

driver_transcript(print-commands ARGS -zd -c1 -g -O2 -DX=1 a.cpp b.c FILTER)
driver_transcript(print-nothing ARGS -zdc -c1 a.cpp b.c)
driver_build(program ARGS -B tools a.cpp b.c x.zob -o prog.lku)
driver_build(blank-in-a-name ARGS -B tools -c "my file.c")
driver_build(compile-failure ARGS -B tools a.cpp b.c ENV QP44_STANDIN_FAIL=-cfsourcea.cpp STATUS 1)
driver_build(compile-failure-quiet ARGS -B tools -quiet a.cpp b.c ENV QP44_STANDIN_FAIL=-cfsourcea.cpp STATUS 1)
driver_build(output-for-two-objects ARGS -B tools -c -o x.zob b.c "my file.c" STATUS 1)
driver_build(library ARGS -B tools -lib a.cpp b.c ENV "AFTER=$<TARGET_FILE:qp44list> a.lib")
driver_build(stub ARGS -B tools -c2 -dl -T imports.cmd b.c)
driver_build(link-by-script ARGS -B tools -T files.cmd)
driver_build(interrupt ARGS -B tools a.cpp b.c ENV INTERRUPT=1 QP44_STANDIN_SLEEP=qp44icc STATUS 1)
# A tool missing from the -B directory is looked for further (here in $QP44ROOT/bin); one found
# nowhere is named in the error.
driver_build(tool-found-past-directory ARGS -B tools b.c -o prog.lku
             ENV "SETUP=rm tools/qp44link && mkdir -p root/bin && ln -s $standin root/bin/qp44link")
driver_build(tool-found-nowhere ARGS -B tools b.c -o prog.lku ENV "SETUP=rm tools/qp44link" STATUS 1)
# An object whose name begins with '-' reaches the librarian and the linker as a name, never as
# one of their options; a -B directory with a blank in its name is one word of every command.
driver_build(object-named-like-an-option-in-a-library ARGS -B tools ./-ofoo.c b.c -lib -o mylib.lib
             ENV "SETUP=cp b.c ./-ofoo.c" "AFTER=$<TARGET_FILE:qp44list> -T mylib.lib")
driver_build(object-named-like-an-option-linked ARGS -B tools ./-ofoo.c b.c -o prog.lku
             ENV "SETUP=cp b.c ./-ofoo.c")
driver_build(intermediate-named-like-an-option ARGS -B tools -i -c ./-x.cpp ENV "SETUP=cp a.cpp ./-x.cpp")
driver_build(tool-directory-with-a-blank ARGS -B "tool dir" -lib b.c -o mylib.lib ENV "SETUP=mv tools 'tool dir'")
# -make: the objects of a first run, the sources made older than them with touch -d.
set(driver_made "$DRIVER -B tools a.cpp b.c && touch -d 2020-01-01 a.cpp b.c && touch -d 2021-01-01 a.zob b.zob && touch -d 2021-02-01 a.lku")
driver_build(make-up-to-date ARGS -B tools -make -makeinfo a.cpp b.c ENV "SETUP=${driver_made}")
driver_build(make-source-changed ARGS -B tools -make -makeinfo a.cpp b.c
             ENV "SETUP=${driver_made} && touch -d 2022-01-01 b.c")
driver_build(make-invalid-object ARGS -B tools -make -makeinfo a.cpp b.c
             ENV "SETUP=${driver_made} && printf '\\001\\000\\024\\003\\000\\001\\000\\002\\310' >a.zob && touch -d 2021-01-01 a.zob")
driver_build(make-first-line-not-examined ARGS -B tools -make -makeinfo a.cpp
             ENV QP44_STANDIN_DEPENDS==h.h "SETUP=touch h.h && ${driver_made} && touch -d 2022-01-01 h.h")
driver_build(make-header-changed ARGS -B tools -make -makeinfo a.cpp
             ENV QP44_STANDIN_DEPENDS=h.h "SETUP=touch h.h && ${driver_made} && touch -d 2022-01-01 h.h")
# Crafted source names: each reaches the compiler, and its object the linker, as one word.
qp44_transcript(qp44cc.build.hostile-names
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/hostilenames $<TARGET_FILE:toolstandin>
            ${PROJECT_SOURCE_DIR}/stdcfg/qp44cc.cfg -- $<TARGET_FILE:qp44cc>
    EXPECT tests/expected/build-hostile-names.out
    ENV QP44CCARG= EDG_ARG= QP44EDGARG= QP44_STANDIN_FAIL= QP44_STANDIN_SLEEP= QP44_STANDIN_PRINT=
        QP44_STANDIN_DEPENDS=)
