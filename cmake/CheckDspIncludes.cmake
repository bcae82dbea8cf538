# Run by ctest (cmake -DSOURCE_DIR=<root> -P CheckDspIncludes.cmake): fails when
# a file in engine/dsp/ includes anything of ours from outside engine/dsp/,
# that is the processor-bound engine, plugin/, editor/, panels/ or tools/. The
# DSP core takes values as arguments; it never reaches up for them.
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

file(GLOB dspFiles "${SOURCE_DIR}/engine/dsp/*")
if(NOT dspFiles)
    message(FATAL_ERROR "no files in ${SOURCE_DIR}/engine/dsp")
endif()

set(ourFolders "engine|plugin|editor|panels|tools|resources|tests|bench")
set(faults "")
foreach(file IN LISTS dspFiles)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*" "" path "${line}")
        # Ours by quotes must name engine/dsp/ from the root, without climbing out;
        # ours by angle brackets must not name a folder of ours at all.
        if(path MATCHES "^\"" AND (NOT path MATCHES "^\"engine/dsp/[^\"]*\"" OR path MATCHES "\\.\\."))
            list(APPEND faults "${file}: ${line}")
        elseif(path MATCHES "^<(${ourFolders})/" AND NOT path MATCHES "^<engine/dsp/")
            list(APPEND faults "${file}: ${line}")
        endif()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "engine/dsp/ includes from above it:\n  ${text}")
endif()
list(LENGTH dspFiles count)
message(STATUS "engine/dsp/: ${count} files include nothing from above")
