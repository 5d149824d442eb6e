# What `cmake --install` puts where, and the Debian package CPack makes of it
# (`cpack -G DEB` in the build directory; scripts/package-check.sh installs and tries it).
# The tests have no install rules: GoogleTest is the system's, not built here.
include(GNUInstallDirs)

# Manual pages go compressed, as Debian wants them; man reads either.
set(ZENMAR_MAN_PAGE ${CMAKE_BINARY_DIR}/zenmar.1.gz)
add_custom_command(
  OUTPUT ${ZENMAR_MAN_PAGE}
  COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/doc/zenmar.1 > ${ZENMAR_MAN_PAGE}
  DEPENDS ${CMAKE_SOURCE_DIR}/doc/zenmar.1
  VERBATIM)
add_custom_target(zenmar_man_page ALL DEPENDS ${ZENMAR_MAN_PAGE})

install(TARGETS zenmar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${ZENMAR_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES completion/zenmar.bash
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME zenmar)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(ZENMAR_MAINTAINER "zenmar maintainers <maintainers@zenmar.invalid>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zenmar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZENMAR_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console mail utility: send mail and news, read POP3, web mail")
# The long description under the summary line; CPack indents its lines as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "zenmar composes mail with MIME attachments and sends it to an SMTP server,
or posts news articles to an NNTP server; it reads, extracts, saves, forwards
and deletes the messages of a POP3 mailbox; and, run by a web server as a CGI
program, it is a small web mail service. Connections may use TLS.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZENMAR_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ca-certificates)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The libraries the program links (libssl, libgumbo, libstdc++, ...) as the system's tool finds
# them; without the tool, the two that are not part of every Debian system named by hand.
find_program(ZENMAR_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ZENMAR_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libssl3, libgumbo1")
endif()
include(CPack)
