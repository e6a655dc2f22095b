# The program folder as a user gets it: `cmake --install` lays it out, `cpack` packs it (a zip
# for Windows, a tar.gz for Linux). Everything lies flat beside the executable, which is where
# the program reads and writes its own files when the folder is the user's to write.
# On Linux `cpack -G DEB` makes the installed program instead: the component `system`, laid
# out as Debian lays out a program (/usr/bin, the menu entry, icons, AppStream), which a plain
# install leaves out.
install(TARGETS quellon RUNTIME DESTINATION . COMPONENT portable)
# The README of this system's packages, with the table of every button and its file made from
# the layout (cmake/PackagedReadme.cmake); built with the program, so that every package has it.
if(WIN32)
  set(readmeTemplate ${PROJECT_SOURCE_DIR}/packaging/README.txt)
  set(readmeLineEnds -DCRLF=ON)
else()
  set(readmeTemplate ${PROJECT_SOURCE_DIR}/packaging/linux/README.txt)
  set(readmeLineEnds -DCRLF=OFF)
endif()
set(packagedReadme ${CMAKE_BINARY_DIR}/packaging/README.txt)
add_custom_command(
  OUTPUT ${packagedReadme}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
          -DLISTER=$<TARGET_FILE:quellon_clips> ${readmeLineEnds} -DTEMPLATE=${readmeTemplate}
          -DOUT=${packagedReadme}
          -P ${PROJECT_SOURCE_DIR}/cmake/PackagedReadme.cmake
  DEPENDS quellon_clips ${readmeTemplate} ${PROJECT_SOURCE_DIR}/cmake/PackagedReadme.cmake
  COMMENT "The packaged README with the table of the clips"
  VERBATIM)
add_custom_target(packaged_readme DEPENDS ${packagedReadme})
add_dependencies(quellon packaged_readme)
# The default clips: in a folder of their own beside the program, as a portable board carries
# them; the user's own clips of the same names, beside the program or in the data folder, win.
if(QUELLON_CLIP_SET)
  install(DIRECTORY ${QUELLON_CLIP_SET}/ DESTINATION ${QUELLON_DEFAULT_CLIP_FOLDER}
          COMPONENT portable PATTERN "*.part" EXCLUDE)
endif()

if(WIN32)
  # The DLLs the program loads, and the Qt plugins where Qt looks for them: beside the program.
  install(IMPORTED_RUNTIME_ARTIFACTS Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network SDL2::SDL2
          RUNTIME DESTINATION . LIBRARY DESTINATION .)
  foreach(plugin platforms:QWindowsIntegrationPlugin styles:QWindowsVistaStylePlugin
                 imageformats:QJpegPlugin)
    string(REPLACE ":" ";" plugin ${plugin})
    list(GET plugin 0 folder)
    list(GET plugin 1 name)
    if(NOT TARGET Qt6::${name})
      message(FATAL_ERROR "The Qt plugin ${name} is missing: the program would not start without it")
    endif()
    install(IMPORTED_RUNTIME_ARTIFACTS Qt6::${name} RUNTIME DESTINATION ${folder} LIBRARY DESTINATION ${folder})
  endforeach()
  # The C and C++ runtime of a MinGW build, which Qt, the program and the kit share.
  if(MINGW)
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                      OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(IS_ABSOLUTE "${found}" AND EXISTS "${found}")
        install(FILES "${found}" DESTINATION .)
      endif()
    endforeach()
  endif()
  install(FILES ${packagedReadme} DESTINATION .)
  # Qt's own texts (the Open dialog, context menus) in the user's language: Debian's
  # translations of the same Qt version, where the program looks first.
  file(GLOB qtTranslations /usr/share/qt6/translations/qtbase_*.qm)
  if(NOT qtTranslations)
    message(FATAL_ERROR "Qt's translations are missing: install qt6-translations-l10n")
  endif()
  install(FILES ${qtTranslations} DESTINATION translations)
  # The libraries carry no debugging information to the user (libstdc++ alone drops from 23 MB).
  if(CMAKE_STRIP)
    install(CODE "
      file(GLOB_RECURSE dlls \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\")
      foreach(dll IN LISTS dlls)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${dll}\")
      endforeach()")
  endif()
  set(CPACK_GENERATOR ZIP)
  set(QUELLON_PACKAGE_SYSTEM windows-${CMAKE_SYSTEM_PROCESSOR})
  # `cpack -G NSIS` (makensis, Debian's nsis): the same folder installed under Program Files,
  # with a Start menu entry and an uninstaller. Its users may not write there: the kit and the
  # music list then live in their %APPDATA%\Quellon, which the uninstaller leaves alone.
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Quellon)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_NSIS_PACKAGE_NAME Quellon)
  set(CPACK_NSIS_DISPLAY_NAME Quellon)
  set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
  set(CPACK_PACKAGE_EXECUTABLES quellon Quellon)
  set(CPACK_NSIS_INSTALLED_ICON_NAME quellon.exe)
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  set(CPACK_NSIS_URL_INFO_ABOUT https://shop.example.com/quellon)
  # A 64-bit installer for a 64-bit program, so that it sees the 64-bit Program Files and
  # registry: CMake's own script with NSIS's target named (CPack has no setting for it).
  file(READ ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in nsisScript)
  string(REPLACE "@CPACK_NSIS_DEFINES@" "Target amd64-unicode\n@CPACK_NSIS_DEFINES@" nsisScript
         "${nsisScript}")
  file(WRITE ${CMAKE_BINARY_DIR}/nsis/NSIS.template.in "${nsisScript}")
  set(CPACK_MODULE_PATH ${CMAKE_BINARY_DIR}/nsis)
  # The zip holds one folder; the installer puts the files straight into its own.
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackLayout.cmake)
  file(WRITE ${CMAKE_BINARY_DIR}/CPackLayout.cmake "
if(CPACK_GENERATOR STREQUAL \"NSIS\")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
")
else()
  install(FILES ${packagedReadme} DESTINATION . COMPONENT portable)
  set(CPACK_GENERATOR TGZ)
  set(QUELLON_PACKAGE_SYSTEM linux-${CMAKE_SYSTEM_PROCESSOR})

  set(linux ${PROJECT_SOURCE_DIR}/packaging/linux)
  set(appId com.lumaren.Quellon)
  install(TARGETS quellon RUNTIME DESTINATION bin COMPONENT system EXCLUDE_FROM_ALL)
  install(FILES ${linux}/${appId}.desktop DESTINATION share/applications
          COMPONENT system EXCLUDE_FROM_ALL)
  install(FILES ${linux}/${appId}.metainfo.xml DESTINATION share/metainfo
          COMPONENT system EXCLUDE_FROM_ALL)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${linux}/icons/${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
            RENAME ${appId}.png COMPONENT system EXCLUDE_FROM_ALL)
  endforeach()
  install(FILES ${packagedReadme} DESTINATION share/doc/quellon COMPONENT system EXCLUDE_FROM_ALL)
  if(QUELLON_CLIP_SET)
    # Where the installed program looks for its default set: its prefix's shared data.
    install(DIRECTORY ${QUELLON_CLIP_SET}/ DESTINATION share/quellon/clips COMPONENT system
            EXCLUDE_FROM_ALL PATTERN "*.part" EXCLUDE)
  endif()

  set(CPACK_DEBIAN_PACKAGE_NAME quellon)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # quellon_1.0.0_amd64.deb
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Lumaren <support@shop.example.com>")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://shop.example.com/quellon)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Chinese captions need a font that has them; Qt's own texts in the user's language.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sound-effect board for the host of a show or a voice chat")
  set(CPACK_PACKAGE_DESCRIPTION "One window of 77 effect buttons (applause, laughter, fanfares)
and a personal music list of MP3 and WAV files. It comes with a set of clips of its own;
clips of the same names in ~/.local/share/quellon are played in their place.")
  # Each generator packs its own layout: the folder for the tar.gz, the system's for the .deb.
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackLayout.cmake)
  file(WRITE ${CMAKE_BINARY_DIR}/CPackLayout.cmake "
if(CPACK_GENERATOR STREQUAL \"DEB\")
  set(CPACK_INSTALL_CMAKE_PROJECTS \"${CMAKE_BINARY_DIR};${PROJECT_NAME};system;/\")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_INSTALL_CMAKE_PROJECTS \"${CMAKE_BINARY_DIR};${PROJECT_NAME};portable;/\")
endif()
")
endif()

set(CPACK_PACKAGE_NAME quellon)
set(CPACK_PACKAGE_VENDOR Lumaren)
set(CPACK_PACKAGE_FILE_NAME quellon-${PROJECT_VERSION}-${QUELLON_PACKAGE_SYSTEM})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
