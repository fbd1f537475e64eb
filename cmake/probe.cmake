# mancala_board_probe(VAR TEST SOURCE LINK-ITEM...): links SOURCE as a PIE
# with LINK-ITEMs, then caches VAR ON only if readelf finds, in the program
# it linked, the property TEST names: "static-pie" (no interpreter and no
# shared library) or "packed" (packed relative relocations, and, when not
# cross-compiling, the program runs). A linker may warn that it ignores a
# flag and link all the same, so linking is not enough.
function(mancala_board_probe var test source)
    if(DEFINED ${var})
        return()
    endif()
    set(probe ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${var})
    # The build's standard, where the including project sets one.
    set(standard "")
    if(CMAKE_CXX_STANDARD)
        set(standard CXX_STANDARD ${CMAKE_CXX_STANDARD})
    endif()
    try_compile(linked
        SOURCES ${source}
        CMAKE_FLAGS -DCMAKE_POSITION_INDEPENDENT_CODE=ON
        LINK_LIBRARIES ${ARGN}
        ${standard}
        COPY_FILE ${probe})
    set(result OFF)
    if(linked)
        execute_process(COMMAND ${CMAKE_READELF} -lhdW ${probe} OUTPUT_VARIABLE elf RESULT_VARIABLE read)
        if(NOT read EQUAL 0)
            message(FATAL_ERROR "${CMAKE_READELF} cannot read ${probe}; a probe needs readelf (Debian: binutils)")
        endif()
        if(test STREQUAL "static-pie")
            if(elf MATCHES "Type: +DYN" AND NOT elf MATCHES "INTERP|\\(NEEDED\\)")
                set(result ON)
            endif()
        elseif(elf MATCHES "\\(RELR\\)")
            set(result ON)
            if(NOT CMAKE_CROSSCOMPILING)
                execute_process(COMMAND ${probe} RESULT_VARIABLE ran OUTPUT_QUIET ERROR_QUIET)
                if(NOT ran EQUAL 0)
                    set(result OFF)
                endif()
            endif()
        endif()
    endif()
    message(STATUS "Probe ${var}: ${result}")
    set(${var} ${result} CACHE BOOL "Found by the ${test} probe" FORCE)
endfunction()
