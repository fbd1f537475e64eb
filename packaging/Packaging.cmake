# The documents installed beside the program, and the two packages, both
# reproducible:
#   cpack           the Debian binary package; packaging-time.cmake dates it
#                   and normalize.cmake writes it again with fixed owners
#                   and modes
#   the dist target the source tarball, made by dist.cmake

# Whoever publishes the package names themselves, here or, as Debian's own
# tools read it, in DEBFULLNAME and DEBEMAIL ("Name <address>" alone in
# DEBEMAIL will do); the placeholder names no one.
set(maintainer "mancala maintainers <maintainers@mancala.invalid>")
if("$ENV{DEBEMAIL}" MATCHES "<.+>")
    set(maintainer "$ENV{DEBEMAIL}")
elseif(NOT "$ENV{DEBEMAIL}" STREQUAL "" AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
set(MANCALA_PACKAGE_MAINTAINER "${maintainer}" CACHE STRING
    "Maintainer of the Debian package, as \"Name <address>\"")

find_program(GZIP_EXECUTABLE gzip)
if(NOT GZIP_EXECUTABLE)
    message(FATAL_ERROR "gzip was not found; it compresses the manual page and the changelog (Debian: gzip)")
endif()

# The Debian changelog is made from NEWS, whose newest release must be the
# version being built.
file(STRINGS NEWS news_head REGEX "^\\* Noteworthy changes in release " LIMIT_COUNT 1)
string(REPLACE "." "\\." version_regex "${PROJECT_VERSION}")
if(NOT news_head MATCHES "release ${version_regex} \\(")
    message(FATAL_ERROR "NEWS begins with '${news_head}'; add the notes for ${PROJECT_VERSION} first")
endif()
execute_process(
    COMMAND awk -v "maintainer=${MANCALA_PACKAGE_MAINTAINER}" -f packaging/news-to-changelog.awk NEWS
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_FILE ${PROJECT_BINARY_DIR}/changelog
    COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS NEWS packaging/news-to-changelog.awk)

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

# Three install components: "program" is the executable and its manual
# page; "license" the license, for an upstream install; "debian" the
# copyright file, the changelog and lintian's overrides, which belong to
# the Debian package alone. A plain `cmake --install` installs the first two
# (EXCLUDE_FROM_ALL keeps out the third), and the package holds the first
# and the third.
install(FILES ${PROJECT_BINARY_DIR}/mancala.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
    COMPONENT program)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT license)
install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
if(MANCALA_LINKED_AS STREQUAL "static-pie")
    configure_file(packaging/lintian-overrides.in lintian-overrides @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME mancala
        COMPONENT debian EXCLUDE_FROM_ALL)
endif()

# The source tarball: exactly the files git tracks in the checked-out
# commit, dated by it.
add_custom_target(dist
    COMMAND ${CMAKE_COMMAND} -D SOURCE_DIR=${PROJECT_SOURCE_DIR}
            -D TARBALL=${PROJECT_BINARY_DIR}/mancala-${PROJECT_VERSION}.tar.gz
            -P ${PROJECT_SOURCE_DIR}/packaging/dist.cmake
    VERBATIM)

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

# The components the package holds (see the install rules above).
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};mancala;program;/" "${PROJECT_BINARY_DIR};mancala;debian;/")

# Read by the scripts below when cpack runs.
set(CPACK_MANCALA_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_MANCALA_BINARY_DIR ${PROJECT_BINARY_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/packaging-time.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/normalize.cmake)

include(CPack)
