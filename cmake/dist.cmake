# Makes the source tarball with git archive: exactly the files git tracks in
# the checked-out commit, in git's order, owned by root, with git's default
# modes (664 and 775), all dated by the commit, so that it is the same
# wherever and whenever it is made. It is the command gbp export-orig runs
# with debian/gbp.conf, so that the Debian .orig.tar.gz is this tarball byte
# for byte. A tree with uncommitted changes to tracked files is refused,
# since the tarball would not hold them.
# Usage: cmake -D SOURCE_DIR=DIR -D TARBALL=FILE.tar.gz -P dist.cmake

foreach(tool git gzip)
    find_program(${tool}_path ${tool} NO_CACHE)
    if(NOT ${tool}_path)
        message(FATAL_ERROR "${tool} was not found; making the source tarball needs it (Debian: ${tool})")
    endif()
endforeach()
if(NOT EXISTS "${SOURCE_DIR}/.git")
    message(FATAL_ERROR "The source tarball is made from a git checkout, and ${SOURCE_DIR} is not one")
endif()
# The checkout may belong to another user, which git refuses unless told it is safe.
set(git ${git_path} -c "safe.directory=${SOURCE_DIR}" -C "${SOURCE_DIR}")

execute_process(COMMAND ${git} status --porcelain --untracked-files=no
    OUTPUT_VARIABLE changes COMMAND_ERROR_IS_FATAL ANY)
if(NOT changes STREQUAL "")
    message(FATAL_ERROR "Tracked files have uncommitted changes; commit them first:\n${changes}")
endif()

get_filename_component(top "${TARBALL}" NAME)
string(REGEX REPLACE "\\.tar\\.gz$" "" top "${top}")
file(REMOVE "${TARBALL}")
execute_process(
    # git's default umask, stated so that a tar.umask of the user's cannot
    # change the modes.
    COMMAND ${git} -c tar.umask=0002 archive --format=tar --prefix=${top}/ HEAD
    COMMAND ${gzip_path} -9 -n -c
    OUTPUT_FILE "${TARBALL}.partial"
    RESULTS_VARIABLE statuses)
list(REMOVE_ITEM statuses 0)
if(statuses)
    file(REMOVE "${TARBALL}.partial")
    message(FATAL_ERROR "git archive failed (${statuses})")
endif()
file(RENAME "${TARBALL}.partial" "${TARBALL}")
message(STATUS "Source tarball: ${TARBALL}")
