# Run by cpack between staging the files and packing them: a static PIE
# needs the Debian package's lintian overrides, and only then.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_MANCALA_LINTIAN_OVERRIDES)
    set(dir "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides")
    configure_file("${CPACK_MANCALA_LINTIAN_OVERRIDES}" "${dir}/${CPACK_PACKAGE_NAME}" COPYONLY)
endif()
