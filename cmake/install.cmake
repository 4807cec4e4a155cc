# What `cmake --install` puts where, under the prefix (/usr/local unless
# told otherwise; the Debian package uses /usr):
#   lib/dovrel-mail/    the program directory: windmail, dmtool, WINDMAIL.DAT,
#                       WINDMSTR.DAT, the character set files and the modules
#   bin/                windmail and dmtool, links into the program directory
#                       (the programs find the program directory from their
#                       own resolved location)
#   share/applications, share/metainfo, share/icons/hicolor
#                       the desktop entry, its AppStream description, the icon
#   share/man/man1, share/bash-completion/completions
#                       the manual pages and dmtool's completion, made by
#                       `dmtool docs` from the programs' own option tables
# Every destination is relative, so `cmake --install --prefix DIR` works.
set(dm_program_dest lib/dovrel-mail)
set(dm_bin ${CMAKE_BINARY_DIR}/bin)
set(dm_share ${CMAKE_BINARY_DIR}/share)

set(dm_programs dmtool)
if(TARGET windmail)
  list(APPEND dm_programs windmail)
endif()
install(TARGETS ${dm_programs} RUNTIME DESTINATION ${dm_program_dest})
install(FILES ${dm_bin}/WINDMAIL.DAT ${dm_bin}/WINDMSTR.DAT ${dm_bin}/WDM-LMTT.RSC ${dm_bin}/WDM-CHAR.RSC
  DESTINATION ${dm_program_dest})
foreach(m netpasswd speech)
  if(TARGET ${m})
    install(TARGETS ${m} LIBRARY DESTINATION ${dm_program_dest})
  endif()
endforeach()
foreach(p ${dm_programs})
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK ../${dm_program_dest}/${p} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${p}\" SYMBOLIC)")
endforeach()

# Manual pages and completion, made by the dmtool just built.
set(dm_docs ${dm_share}/windmail.1.gz ${dm_share}/dmtool.1.gz ${dm_share}/dmtool.bash)
add_custom_command(OUTPUT ${dm_docs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${dm_share}
  COMMAND dmtool docs windmail.1 ${dm_share}/windmail.1
  COMMAND dmtool docs dmtool.1 ${dm_share}/dmtool.1
  COMMAND gzip -9nf ${dm_share}/windmail.1 ${dm_share}/dmtool.1
  COMMAND dmtool docs bash-completion ${dm_share}/dmtool.bash
  DEPENDS dmtool
  COMMENT "Making the manual pages and the bash completion")
add_custom_target(docs ALL DEPENDS ${dm_docs})
install(FILES ${dm_share}/windmail.1.gz ${dm_share}/dmtool.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${dm_share}/dmtool.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME dmtool)

# The desktop entry, its description and the icon at the theme's sizes.
set(DM_PROJECT_URL "https://dovrel.org/mail" CACHE STRING
  "The project's web address, named by the AppStream description (its screenshots lie below it)")
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/dovrel-mail.metainfo.xml.in
  ${dm_share}/dovrel-mail.metainfo.xml @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/dovrel-mail.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${dm_share}/dovrel-mail.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
set(dm_icon ${PROJECT_SOURCE_DIR}/resources/icons/application.svg)
install(FILES ${dm_icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME dovrel-mail.svg)
if(TARGET svgpng)
  set(dm_icon_sizes 16 22 24 32 48 64 128 256)
  set(dm_icon_pngs "")
  foreach(n ${dm_icon_sizes})
    list(APPEND dm_icon_pngs ${dm_share}/icon-${n}.png)
  endforeach()
  add_custom_command(OUTPUT ${dm_icon_pngs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dm_share}
    COMMAND svgpng ${dm_icon} ${dm_share}/icon- ${dm_icon_sizes}
    DEPENDS svgpng ${dm_icon}
    COMMENT "Rendering the program's icon")
  add_custom_target(icons ALL DEPENDS ${dm_icon_pngs})
  foreach(n ${dm_icon_sizes})
    install(FILES ${dm_share}/icon-${n}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${n}x${n}/apps
      RENAME dovrel-mail.png)
  endforeach()
endif()

# The Debian package: `cpack -G DEB` in the build directory.
set(dm_doc_dest ${CMAKE_INSTALL_DATADIR}/doc/dovrel-mail)
add_custom_command(OUTPUT ${dm_share}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${dm_share}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/resources/desktop/changelog ${dm_share}/changelog
  COMMAND gzip -9nf ${dm_share}/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/desktop/changelog
  COMMENT "Compressing the package's change log")
add_custom_target(package_changelog ALL DEPENDS ${dm_share}/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/copyright ${dm_share}/changelog.gz DESTINATION ${dm_doc_dest})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dovrel-mail)
set(CPACK_PACKAGE_VENDOR Dovrel)
set(CPACK_PACKAGE_CONTACT "Dovrel Mail developers <mail@dovrel.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop mail client with folders of its own, local delivery, POP3 and SMTP")
set(CPACK_PACKAGE_DESCRIPTION "Dovrel Mail keeps mail in indexed folders of its own, delivers mail to the
other users of an installation as files in their mailbox directories, and
fetches and sends Internet mail over POP3 and SMTP with TLS. dmtool is its
command-line companion for scripts and migration.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries do not name: the certificates TLS checks against, and
# what opens attachments with the desktop's programs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates, xdg-utils, shared-mime-info")
set(CPACK_STRIP_FILES ON)
include(CPack)
