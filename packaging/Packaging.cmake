# The documents installed beside the program, and the two packages:
#   cpack                                   the Debian binary package
#   cpack --config CPackSourceConfig.cmake  the source tarball
# Both are reproducible. When cpack runs, packaging-time.cmake dates them
# and picks the tarball's files, add-overrides.cmake adds what lintian needs
# to know, and normalize.cmake writes each again with fixed owners and modes.

set(MANCALA_PACKAGE_MAINTAINER "mancala maintainers <maintainers@mancala.invalid>" CACHE STRING
    "Maintainer of the Debian package, as \"Name <address>\"; set by whoever publishes it")

find_program(GZIP_EXECUTABLE gzip)
if(NOT GZIP_EXECUTABLE)
    message(FATAL_ERROR "gzip was not found; it compresses the manual page and the changelog (Debian: gzip)")
endif()

# The changelog's newest entry must be the version being built.
file(STRINGS packaging/changelog.in changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^mancala \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR
        "packaging/changelog.in begins '${changelog_head}'; add an entry for ${PROJECT_VERSION} first")
endif()
configure_file(packaging/changelog.in changelog @ONLY)

# The machine-readable copyright file, its licence text taken from LICENSE
# in the form the format asks for: indented, a blank line as " .".
file(STRINGS LICENSE license_lines)
list(FILTER license_lines EXCLUDE REGEX "^MIT License$")
list(POP_FRONT license_lines)  # the blank line after the title
list(POP_FRONT license_lines copyright_line)
string(REGEX REPLACE "^Copyright \\(c\\) " "" copyright_holder "${copyright_line}")
list(POP_FRONT license_lines)
set(license_text "")
foreach(line IN LISTS license_lines)
    if(line STREQUAL "")
        string(APPEND license_text " .\n")
    else()
        string(APPEND license_text " ${line}\n")
    endif()
endforeach()
file(CONFIGURE OUTPUT copyright @ONLY CONTENT [[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: mancala

Files: *
Copyright: @copyright_holder@
License: Expat
@license_text@]])

# Debian's form of both: gzip -9n keeps no name and no time in the file.
add_custom_command(OUTPUT mancala.6.gz changelog.gz
    COMMAND ${GZIP_EXECUTABLE} -9nkf mancala.6 changelog
    DEPENDS ${PROJECT_BINARY_DIR}/mancala.6 ${PROJECT_BINARY_DIR}/changelog
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    VERBATIM)
add_custom_target(mancala_docs ALL DEPENDS mancala.6.gz changelog.gz)

install(FILES ${PROJECT_BINARY_DIR}/mancala.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(NOT CMAKE_SOURCE_DIR STREQUAL PROJECT_SOURCE_DIR)
    return()  # a project that includes this one packages itself
endif()

set(CPACK_PACKAGE_NAME mancala)
set(CPACK_PACKAGE_VENDOR "the mancala authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print the starting position of a mancala board")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MANCALA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Games' binaries belong in /usr/games; a package built with another
# binary directory is filed where its program lives.
if(CMAKE_INSTALL_BINDIR STREQUAL "games")
    set(CPACK_DEBIAN_PACKAGE_SECTION games)
else()
    set(CPACK_DEBIAN_PACKAGE_SECTION misc)
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack puts the summary above this paragraph.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
mancala models the fourteen-cell board of a two-player game of the mancala
family, six pits and a store for each player, and prints its starting
position, four seeds in every pit and none in either store, as two aligned
rows of text: Player 2's row on top, each pit above the Player 1 pit
opposite it. It plays no game and takes no input.]])

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME mancala-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES "")

# Read by the scripts below when cpack runs.
set(CPACK_MANCALA_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_MANCALA_BINARY_DIR ${PROJECT_BINARY_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/packaging-time.cmake)
if(MANCALA_LINK STREQUAL "static-pie" AND MANCALA_CAN_LINK_STATIC_PIE)
    configure_file(packaging/lintian-overrides.in lintian-overrides @ONLY)
    set(CPACK_MANCALA_LINTIAN_OVERRIDES ${PROJECT_BINARY_DIR}/lintian-overrides)
endif()
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/add-overrides.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/normalize.cmake)

include(CPack)
