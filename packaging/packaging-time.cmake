# Run by cpack before it makes a package: it dates the package and, for the
# source tarball, stages exactly the files git tracks.

# Every tool is looked for before anything is made, so that a missing one
# stops packaging with its name.
function(need tool package)
    find_program(found ${tool} NO_CACHE)
    if(NOT found)
        message(FATAL_ERROR "${tool} was not found; making the package needs it (Debian: ${package})")
    endif()
endfunction()

set(src "${CPACK_MANCALA_SOURCE_DIR}")
if(EXISTS "${src}/.git")
    need(git git)
    # The checkout may belong to another user, which git refuses unless told it is safe.
    set(git git -c "safe.directory=${src}" -C "${src}")
endif()

# A package's date is its sources' date, not the time it was made: the last
# commit's, or in a tree unpacked from the tarball, its files' (the tarball
# stores that date on every file). A date the caller gives wins.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    if(DEFINED git)
        execute_process(COMMAND ${git} log -1 --format=%ct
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

if(CPACK_GENERATOR STREQUAL "DEB")
    need(dpkg dpkg)
    execute_process(COMMAND dpkg --print-architecture
        OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE "${out}/${CPACK_PACKAGE_NAME}_${CPACK_PACKAGE_VERSION}_${arch}.deb")
    need(dpkg-deb dpkg)
    need(dpkg-shlibdeps dpkg-dev)
    need(file file)  # CPack finds the executables to hand dpkg-shlibdeps with it
elseif(CPACK_GENERATOR STREQUAL "TGZ")
    file(REMOVE "${out}/${CPACK_SOURCE_PACKAGE_FILE_NAME}.tar.gz")
    need(tar tar)
    need(gzip gzip)
    if(NOT DEFINED git)
        message(FATAL_ERROR "The source tarball is made from a git checkout, and ${src} is not one")
    endif()
    execute_process(COMMAND ${git} status --porcelain --untracked-files=no
        OUTPUT_VARIABLE changes COMMAND_ERROR_IS_FATAL ANY)
    if(NOT changes STREQUAL "")
        message(FATAL_ERROR "Tracked files have uncommitted changes; commit them first:\n${changes}")
    endif()
    execute_process(COMMAND ${git} ls-files
        OUTPUT_VARIABLE files OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" files "${files}")
    set(stage "${CPACK_MANCALA_BINARY_DIR}/_CPack_Packages/source-stage")
    file(REMOVE_RECURSE "${stage}")
    foreach(file IN LISTS files)
        if(NOT file STREQUAL "")
            get_filename_component(dir "${file}" DIRECTORY)
            file(COPY "${src}/${file}" DESTINATION "${stage}/${dir}")
        endif()
    endforeach()
    set(CPACK_INSTALLED_DIRECTORIES "${stage};/")
    set(CPACK_MANCALA_SOURCE_STAGE "${stage}")
endif()
