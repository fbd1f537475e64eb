# Run by cpack after it has made a package, before copying it out: writes
# the package again so that nothing in it depends on the user or the umask.
# CPack records each file's owner in the tarball, and its own permission
# bits (the umask's) in the .deb's control files and archive headers. Both
# are rebuilt with the tool Debian makes them with, sorted, owned by root,
# dated SOURCE_DATE_EPOCH and with modes fixed. A failure leaves no package
# under the final name.

# The tools were found before packaging began. A failure removes CPack's
# own package too, so that cpack has nothing to copy out.
function(run)
    execute_process(COMMAND ${ARGN} RESULTS_VARIABLE statuses)
    list(REMOVE_ITEM statuses 0)  # one per command of a pipe
    if(statuses)
        file(REMOVE "${package}" "${partial}")
        message(FATAL_ERROR "Rewriting ${package} failed (${statuses}): ${ARGN}")
    endif()
endfunction()

list(GET CPACK_PACKAGE_FILES 0 package)
set(partial "${package}.partial")
set(modes u+rw,go-w,a+rX)  # 0644 for files, 0755 for directories and programs

if(CPACK_GENERATOR STREQUAL "TGZ")
    run(tar --create --format=gnu --sort=name
        --owner=0 --group=0 --numeric-owner --mtime=@$ENV{SOURCE_DATE_EPOCH} --mode=${modes}
        --transform=s,^\\.,${CPACK_SOURCE_PACKAGE_FILE_NAME}, -C "${CPACK_MANCALA_SOURCE_STAGE}" .
        COMMAND gzip -9n
        OUTPUT_FILE "${partial}")
elseif(CPACK_GENERATOR STREQUAL "DEB")
    set(tree "${CPACK_MANCALA_BINARY_DIR}/_CPack_Packages/deb-tree")
    file(REMOVE_RECURSE "${tree}")
    run(dpkg-deb --raw-extract "${package}" "${tree}")
    run(chmod -R ${modes} "${tree}")
    run(dpkg-deb --root-owner-group -Zxz --build "${tree}" "${partial}")
else()
    return()
endif()
file(RENAME "${partial}" "${package}")
