# The program folder as a user gets it: `cmake --install` lays it out, `cpack` packs it (a zip
# for Windows, a tar.gz for Linux). Everything lies flat beside the executable, which is where
# the program reads and writes its own files too.
install(TARGETS quellon RUNTIME DESTINATION .)

if(WIN32)
  # The DLLs the program loads, and the Qt plugins where Qt looks for them: beside the program.
  install(IMPORTED_RUNTIME_ARTIFACTS Qt6::Core Qt6::Gui Qt6::Widgets SDL2::SDL2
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
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/README.txt DESTINATION .)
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
else()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/README.txt DESTINATION .)
  set(CPACK_GENERATOR TGZ)
  set(QUELLON_PACKAGE_SYSTEM linux-${CMAKE_SYSTEM_PROCESSOR})
endif()

set(CPACK_PACKAGE_NAME quellon)
set(CPACK_PACKAGE_VENDOR Lumaren)
set(CPACK_PACKAGE_FILE_NAME quellon-${PROJECT_VERSION}-${QUELLON_PACKAGE_SYSTEM})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
