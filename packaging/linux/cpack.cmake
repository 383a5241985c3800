# The Debian package, made with `cpack -G DEB` in a Release build tree:
# vellomar-desktop_<version>-<revision>_<arch>.deb, installing under /usr. Its run-time dependencies are
# found by dpkg-shlibdeps from the libraries the binary links; the binary is stripped.
# The desktop database and the icon cache are refreshed by the dpkg file triggers of
# desktop-file-utils and of the icon cache tools; the maintainer scripts (deb/) only load and
# unload the AppArmor profile where AppArmor runs.

if(CMAKE_BUILD_TYPE AND NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    message(STATUS "The Debian package is made from a Release build; this one is ${CMAKE_BUILD_TYPE}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Vellomar)
set(CPACK_PACKAGE_CONTACT ${VELLOMAR_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Vellomar service")
# The long description; CPack puts the summary before it as the synopsis line.
set(CPACK_PACKAGE_DESCRIPTION "Vellomar Desktop opens the Vellomar web application, where you compose and
manage your posts, in a window of its own, and adds what a browser tab
cannot: a small always-on-top Quick Compose window on Ctrl+Alt+P from any
application, sign-in in the default browser handed back through vellomar:
links, a menu with keyboard shortcuts for the sections of the service, a
window that keeps its size and position, and a loader that waits for the
connection when the service cannot be reached.")

# Installed with DESTDIR, so the install rules see the real prefix (/usr) and not the staging
# folder: the desktop entry's Exec line depends on it.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# The Debian revision of debian/changelog, which both packages ship: vellomar-desktop_0.1.0-1.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog _changelog_top LIMIT_COUNT 1)
if(NOT _changelog_top MATCHES "^${PROJECT_NAME} \\(${PROJECT_VERSION}-([0-9]+)\\)")
    message(FATAL_ERROR "debian/changelog does not begin with version ${PROJECT_VERSION}-N")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_1})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Text fields are spell checked only where a dictionary for the user's language is installed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-en-us | hunspell-dictionary")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VELLOMAR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VELLOMAR_PACKAGE_HOMEPAGE})
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/deb/conffiles ${CMAKE_CURRENT_LIST_DIR}/deb/postinst
    ${CMAKE_CURRENT_LIST_DIR}/deb/prerm ${CMAKE_CURRENT_LIST_DIR}/deb/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
