# The Debian package that scripts/package builds with CPack: conf_korva, korva-cli and korva-sim, the user
# manuals, the manual pages, the desktop entry, the icons, the unattended check and its alert rules, as
# installed under the configured prefix (/usr for the package). Its dependencies are computed from the
# binaries by dpkg-shlibdeps.

set(KORVA_PACKAGE_MAINTAINER "Conf_KORVA maintainers <maintainers@conf-korva.example>"
    CACHE STRING "Maintainer field of the Debian package: name <address>")
set(korva_package conf-korva)
set(korva_package_docs ${CMAKE_INSTALL_DATADIR}/doc/${korva_package})

# A native package's own files: its copyright and its changelog, compressed.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
  COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/debian/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${korva_package_docs})
# The JSON Schemas of korva-cli's --json documents, for scripts that check what they read.
file(GLOB korva_schemas CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../docs/schema/*.schema.json)
install(FILES ${korva_schemas} DESTINATION ${korva_package_docs}/schema)

# Unattended health checks for node_exporter's textfile collector: a service run by a timer (disabled
# until the administrator enables it), its settings, and its system user, made at install.
set(korva_systemd ${CMAKE_CURRENT_LIST_DIR}/systemd)
install(FILES ${korva_systemd}/korva-check.service ${korva_systemd}/korva-check.timer
        DESTINATION lib/systemd/system)
install(FILES ${korva_systemd}/korva-check.sysusers DESTINATION lib/sysusers.d RENAME korva-check.conf)
install(FILES ${korva_systemd}/korva-check.default DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default
        RENAME korva-check)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/conffiles.in ${CMAKE_BINARY_DIR}/debian/conffiles @ONLY)
# The alert rules for the metrics that the check writes, beside the program's other shared files; the
# Prometheus configuration names the file in rule_files.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/prometheus/korva.rules.yml DESTINATION ${CMAKE_INSTALL_DATADIR}/conf_korva)
# The udev rule that keeps ModemManager off a commissioning bench's adapters: shipped for the
# administrator to name the adapters and copy into /etc/udev/rules.d, never active by itself.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/udev/70-korva-bench.rules DESTINATION ${CMAKE_INSTALL_DATADIR}/conf_korva)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${korva_package})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KORVA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure and inspect a KORVA data logger over RS-232")
# The long description, after the summary line; CPack indents it and marks its empty line as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Conf_KORVA is a desktop program, in Italian and English, with which a
technician configures and inspects a KORVA data logger (VEM 02 board) over
an RS-232 serial line: communication and saving parameters, configuration
files, status and error bits, real-time clock and versions, with every byte
of the exchange shown in a traffic log.

The package also holds korva-cli, the same functions from a shell for
scripted and fleet work, and korva-sim, a simulated device on a
pseudo-terminal for trying the program without hardware.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/conffiles ${CMAKE_CURRENT_LIST_DIR}/debian/postinst
                                       ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The install script writes the desktop entry with the program's final path: the staging folder goes in
# DESTDIR, the prefix stays /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_INSTALL_DIRECTORY ${korva_package})
include(CPack)
