# The Debian package, built by CPack (scripts/package). Its dependencies are the Debian
# packages of the libraries the program links (found by dpkg-shlibdeps) and the ones it needs
# at run time without linking them; nothing is bundled.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallivo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Tallivo)
set(CPACK_PACKAGE_CONTACT "Tallivo developers <dev@tallivo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "household account book for income and expenses")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tallivo is an account book for a household or a small group sharing one
computer. Each person logs in to their own account and records income and
expenses under items they name: totals by year, month, day or date range,
a printable report, spreadsheet export, charts and an overspend alert.
All data lives in one encrypted database file in the user's data folder;
removing the package leaves it there. The user interface is Chinese.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windowing plugins (X11) and the fonts of the Chinese interface and the report.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-noto-cjk, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/mark-packaged.cmake)
include(CPack)
