# Install rules and the Debian package.
#
# cmake --install puts both programs in bin/, their manual pages in
# share/man/man1/, the package adapters in share/velmar-bbs-tools/adapters/
# and the README with the ready-made examples in
# share/doc/velmar-bbs-tools/; DESTDIR and --prefix work as usual.
# "cpack -G DEB" (from the build folder) makes the Debian package of the
# same tree, installed under /usr.

include(GNUInstallDirs)

# Installing and packaging take what the build made and never build
# themselves: cpack (and the tests that run it while other tests run) must
# not rebuild test programs under their feet. Build first, then install.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Debian package names are lower case; the doc folder takes the same name,
# as Debian's own packages do.
set(VELMAR_PACKAGE_NAME velmar-bbs-tools)
set(VELMAR_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VELMAR_PACKAGE_NAME})
set(VELMAR_PACKAGE_MAINTAINER "Velmar BBS Tools maintainers <bbs-tools@velmar.invalid>"
    CACHE STRING "Maintainer field of the Debian package: name and e-mail address")

# The Debian revision of the package: the version is upstream's, and the
# package is built apart from it (its changelog is changelog.Debian.gz).
set(VELMAR_DEBIAN_REVISION 1)
set(VELMAR_DEBIAN_VERSION ${PROJECT_VERSION}-${VELMAR_DEBIAN_REVISION})

install(TARGETS faxpost qhour RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages and the changelog go out compressed, as Debian wants them:
# gzip -9n, so that the same sources always give the same bytes (no name or
# time stamp inside). They are made by the build, since installing never
# builds.
find_program(VELMAR_GZIP gzip)
set(VELMAR_GZ_DIR ${PROJECT_BINARY_DIR}/gz)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
               ${VELMAR_GZ_DIR}/changelog.Debian @ONLY)
if(VELMAR_GZIP)
  set(VELMAR_GZ_FILES)
  foreach(source ${PROJECT_SOURCE_DIR}/man/faxpost.1 ${PROJECT_SOURCE_DIR}/man/qhour.1
                 ${VELMAR_GZ_DIR}/changelog.Debian)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${VELMAR_GZ_DIR}/${name}.gz
                       COMMAND ${VELMAR_GZIP} -9n -c ${source} > ${VELMAR_GZ_DIR}/${name}.gz
                       DEPENDS ${source} VERBATIM)
    list(APPEND VELMAR_GZ_FILES ${VELMAR_GZ_DIR}/${name}.gz)
  endforeach()
  add_custom_target(compressed_docs ALL DEPENDS ${VELMAR_GZ_FILES})
  install(FILES ${VELMAR_GZ_DIR}/faxpost.1.gz ${VELMAR_GZ_DIR}/qhour.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${VELMAR_GZ_DIR}/changelog.Debian.gz DESTINATION ${VELMAR_DOC_DIR})
else()
  install(FILES ${PROJECT_SOURCE_DIR}/man/faxpost.1 ${PROJECT_SOURCE_DIR}/man/qhour.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${VELMAR_GZ_DIR}/changelog.Debian DESTINATION ${VELMAR_DOC_DIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
        DESTINATION ${VELMAR_DOC_DIR})
# lintian's own place for the tags a package knowingly leaves (one, with
# its reason in the file).
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${VELMAR_PACKAGE_NAME})

# The scripts keep their execute bits, so that a sysop can copy them into
# place and run them as they are.
foreach(example scripts site systemd)
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/examples/${example})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/${example}
            DESTINATION ${VELMAR_DOC_DIR}/examples
            USE_SOURCE_PERMISSIONS
            PATTERN .gitattributes EXCLUDE)
  endif()
endforeach()

# The package adapters are part of the product: faxpost is pointed at one
# of their folders where they are installed, and they run from there (each
# finds adapter-lib.sh in the folder above its own). The Windows adapters
# are programs of the Windows build, not these scripts.
set(VELMAR_ADAPTERS_DIR ${CMAKE_INSTALL_DATAROOTDIR}/${VELMAR_PACKAGE_NAME}/adapters)
# Their helper program adapter-files is machine code, so it goes to lib/
# (never share/); the scripts find it at ../../../lib/velmar-bbs-tools/ from
# their own folder.
if(NOT WIN32)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/adapters/
          DESTINATION ${VELMAR_ADAPTERS_DIR}
          USE_SOURCE_PERMISSIONS
          PATTERN .gitattributes EXCLUDE
          PATTERN windows EXCLUDE
          PATTERN posix EXCLUDE
          PATTERN CMakeLists.txt EXCLUDE)
  install(TARGETS adapter-files RUNTIME DESTINATION lib/${VELMAR_PACKAGE_NAME})
endif()

# The template units for a node's runs, where systemd looks for a package's
# units; installed, never enabled: a sysop enables a node's timer once its
# settings file (examples/systemd/node1.conf) is in /etc/velmar-bbs-tools/.
if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/systemd/velmar-faxpost@.service
                ${PROJECT_SOURCE_DIR}/examples/systemd/velmar-faxpost@.timer
                ${PROJECT_SOURCE_DIR}/examples/systemd/velmar-fax-outcomes@.service
                ${PROJECT_SOURCE_DIR}/examples/systemd/velmar-fax-outcomes@.timer
          DESTINATION lib/systemd/system)
endif()

# The Debian package; a cross build for Windows gets a zip of the same tree.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()
set(CPACK_PACKAGE_NAME ${VELMAR_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmar")
set(CPACK_PACKAGE_CONTACT "${VELMAR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "BBS fax callout and quarter-hour wait programs")
# Debian's long description: lines of at most 80 characters, a lone "."
# between paragraphs.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Two unattended console programs for a bulletin-board installation, run"
  "from batch files and shell scripts."
  "."
  "faxpost sends the faxes that a caller of the BBS queued in the pending-fax"
  "list FAXPEND.LST through one of eight external fax packages, appends"
  "notices to the caller's message file, purges day-old files from INFILE"
  "and exits with the number of files purged."
  "."
  "qhour holds a batch file or shell loop until the next quarter hour, or"
  "for a number of minutes, with a live clock, and exits with an error level"
  "that encodes the time of day.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELMAR_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VELMAR_DEBIAN_REVISION})
# The Depends field comes from the binaries themselves (dpkg-shlibdeps, in
# Debian's dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The adapters send through HylaFAX and convert with efax, Ghostscript and
# the TIFF tools; a node may use other sending programs, so these are
# suggested, not required.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "hylafax-client, hylafax-server, efax, ghostscript, libtiff-tools")

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/")

include(CPack)
