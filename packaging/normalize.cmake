# Run by cpack after it has made the Debian package, before copying it out:
# writes the package again so that nothing in it depends on the user, the
# umask or the file system. CPack records its own permission bits (the
# umask's) in the control files and the archive headers, so the package is
# rebuilt with the tool Debian makes packages with: sorted, owned by root,
# dated SOURCE_DATE_EPOCH, with modes 644 and 755. A failure leaves no
# package under the final name.

# The tools were found before packaging began. A failure removes CPack's
# own package too, so that cpack has nothing to copy out.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        file(REMOVE "${package}" "${partial}")
        message(FATAL_ERROR "Rewriting ${package} failed (${status}): ${ARGN}")
    endif()
endfunction()

list(GET CPACK_PACKAGE_FILES 0 package)
set(partial "${package}.partial")
set(tree "${CPACK_MANCALA_BINARY_DIR}/_CPack_Packages/deb-tree")
file(REMOVE_RECURSE "${tree}")
run(dpkg-deb --raw-extract "${package}" "${tree}")
# 0644 for files, 0755 for directories and programs, whatever the umask: as
# root, umasks 002 to 0777 all give the same package; for another user, a
# umask that takes the owner's own write bit already stops git cloning the
# tree.

# CPack takes Installed-Size from the disk space the staged files use, which
# depends on the file system. It is counted again the way dpkg-gencontrol
# counts it: each file's size in KiB, rounded up, and 1 KiB for anything
# else.
execute_process(
    COMMAND find "${tree}" -path "${tree}/DEBIAN" -prune -o -printf "%y %s\\n"
    COMMAND awk "{ k += ($1 == \"f\" || $1 == \"l\") ? int(($2 + 1023) / 1024) : 1 } END { print k }"
    OUTPUT_VARIABLE size OUTPUT_STRIP_TRAILING_WHITESPACE RESULTS_VARIABLE statuses)
if(NOT statuses STREQUAL "0;0" OR NOT size MATCHES "^[0-9]+$")
    file(REMOVE "${package}")
    message(FATAL_ERROR "Counting the installed size of ${tree} failed (${statuses}): '${size}'")
endif()
file(READ "${tree}/DEBIAN/control" control)
string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${size}\n" control "${control}")
file(WRITE "${tree}/DEBIAN/control" "${control}")

run(chmod -R u+rw,go-w,a+rX "${tree}")
# dpkg-deb only clamps later dates to SOURCE_DATE_EPOCH; an earlier one
# would stay.
run(find "${tree}" -exec touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} {} +)
run(dpkg-deb --root-owner-group -Zxz --build "${tree}" "${partial}")
file(RENAME "${partial}" "${package}")
