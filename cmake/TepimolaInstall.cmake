# What `cmake --install` puts under the prefix, and what `cpack -G DEB` makes of it: both
# commands, their manual pages, and the copyright and changelog a Debian package carries.
include(GNUInstallDirs)

# A program packed at build time carries its payload behind its code, where stripping would
# cut it off: it is installed as a plain program, never stripped.
if(TEPIMOLA_PAYLOAD_FILE)
  install(PROGRAMS "$<TARGET_FILE:tepimola>" DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  install(TARGETS tepimola RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# Everything the packer needs is inside it, the program without a payload included.
install(TARGETS tepimola-pack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual pages compressed as Debian keeps them, without a time stamp (-n), so that the same
# sources give the same package.
find_program(TEPIMOLA_GZIP gzip REQUIRED)
set(man_dir "${PROJECT_BINARY_DIR}/man")
set(compressed "")
foreach(page tepimola.1 tepimola-pack.1)
  add_custom_command(OUTPUT "${man_dir}/${page}.gz"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/packaging/${page}" "${man_dir}/${page}"
    COMMAND "${TEPIMOLA_GZIP}" -9 -n -f "${man_dir}/${page}"
    DEPENDS "${PROJECT_SOURCE_DIR}/packaging/${page}"
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  list(APPEND compressed "${man_dir}/${page}.gz")
endforeach()
set(changelog "${PROJECT_BINARY_DIR}/packaging/changelog.gz")
add_custom_command(OUTPUT "${changelog}"
  COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/packaging/changelog"
          "${PROJECT_BINARY_DIR}/packaging/changelog"
  COMMAND "${TEPIMOLA_GZIP}" -9 -n -f "${PROJECT_BINARY_DIR}/packaging/changelog"
  DEPENDS "${PROJECT_SOURCE_DIR}/packaging/changelog"
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(tepimola_documents ALL DEPENDS ${compressed} "${changelog}")
install(FILES ${compressed} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" "${changelog}"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")
# The packer carries static extractors as data, terminfo inside them (the file says why).
install(FILES "${PROJECT_SOURCE_DIR}/packaging/lintian-overrides"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides" RENAME tepimola)

set(TEPIMOLA_PACKAGE_MAINTAINER "TEPIMOLA maintainers <maintainers@tepimola.invalid>" CACHE
    STRING "The maintainer the Debian package names")
set(CPACK_PACKAGE_NAME tepimola)
set(CPACK_PACKAGE_VENDOR "The TEPIMOLA maintainers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "program that writes the file it carries, and its packer")
set(CPACK_PACKAGE_DESCRIPTION
    "tepimola writes the file it carries into the current directory, with a\n"
    "progress bar and a verdict on its checksum and length, and reports every\n"
    "refusal of the file system in one line with an error number as its exit\n"
    "status.\n"
    "\n"
    "tepimola-pack makes such a program from any file of up to 2 GiB - 1 in\n"
    "about the time of a copy, without a compiler.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TEPIMOLA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries both programs link to, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
