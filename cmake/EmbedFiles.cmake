# Compiles files into a target as C++ byte arrays. JUCE's own binary-data step needs juceaide,
# which cannot run on this platform's C library, so the conversion is a CMake script instead.
#
#   lumetta_embed_files(<target> NAMESPACE <ns> FILES <symbol> <path> [<symbol> <path> ...])
#
# defines, for every pair, `const unsigned char <ns>::<symbol>[]` and
# `const std::size_t <ns>::<symbol>Size`.
set(_lumetta_embed_script "${CMAKE_CURRENT_LIST_DIR}/EmbedFileScript.cmake")

function(lumetta_embed_files target)
    cmake_parse_arguments(ARG "" "NAMESPACE" "FILES" ${ARGN})
    list(LENGTH ARG_FILES count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET ARG_FILES ${i} symbol)
        list(GET ARG_FILES ${j} path)
        if(NOT EXISTS "${path}")
            message(FATAL_ERROR "${path} is missing: run scripts/bootstrap")
        endif()
        set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
        add_custom_command(OUTPUT "${output}"
            COMMAND "${CMAKE_COMMAND}" -DINPUT=${path} -DOUTPUT=${output}
                    -DNAMESPACE=${ARG_NAMESPACE} -DSYMBOL=${symbol} -P "${_lumetta_embed_script}"
            DEPENDS "${path}" "${_lumetta_embed_script}"
            COMMENT "Embedding ${path}"
            VERBATIM)
        target_sources(${target} PRIVATE "${output}")
    endforeach()
endfunction()
