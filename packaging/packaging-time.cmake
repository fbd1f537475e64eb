# Run by cpack before it makes a package: it refuses any but the Debian
# package, checks for the tools packaging needs and dates the package.

# CPack's own source package would take in build trees and untracked files.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    message(FATAL_ERROR "cpack makes only the Debian package here; "
        "the source tarball comes from `cmake --workflow --preset dist`")
endif()

# Every tool is looked for before anything is made, so that a missing one
# stops packaging with its name.
function(need tool package)
    find_program(found ${tool} NO_CACHE)
    if(NOT found)
        message(FATAL_ERROR "${tool} was not found; making the package needs it (Debian: ${package})")
    endif()
endfunction()
need(dpkg dpkg)
need(dpkg-deb dpkg)
need(dpkg-shlibdeps dpkg-dev)
need(file file)  # CPack finds the executables to hand dpkg-shlibdeps with it

# A package's date is its sources' date, not the time it was made: the last
# commit's, or in a tree unpacked from the source tarball, its files' (the
# tarball gives every file the commit's date). A date the caller gives wins.
set(src "${CPACK_MANCALA_SOURCE_DIR}")
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    if(EXISTS "${src}/.git")
        need(git git)
        # The checkout may belong to another user, which git refuses unless told it is safe.
        execute_process(COMMAND git -c "safe.directory=${src}" -C "${src}" log -1 --format=%ct
            OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    else()
        file(TIMESTAMP "${src}/CMakeLists.txt" epoch "%s" UTC)
    endif()
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()

# A package left from an earlier run must not pass for this run's.
if(CPACK_PACKAGE_DIRECTORY)
    set(out "${CPACK_PACKAGE_DIRECTORY}")
else()
    set(out "${CPACK_MANCALA_BINARY_DIR}")
endif()
execute_process(COMMAND dpkg --print-architecture
    OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${out}/${CPACK_PACKAGE_NAME}_${CPACK_PACKAGE_VERSION}_${arch}.deb")
