# The Qt window, the SDL player, the skin kit and the executable.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets)
find_package(SDL2 REQUIRED)
find_package(SDL2_mixer REQUIRED)


set(QUELLON_KIT_IMAGE_SIZE 88576)

# Build-time generator of embedded data; a host tool.
add_executable(quellon_embed tools/embed.cpp src/core/skins/skin_format.cpp)
target_include_directories(quellon_embed PRIVATE src/core)
target_link_libraries(quellon_embed PRIVATE quellon_options)
set_target_properties(quellon_embed PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

# The skin kit: its file name is the program's data file name on every platform.
quellon_kit_library(skinkit kit/skinkit.cpp src/core/skins/skin_format.cpp)
target_include_directories(skinkit PRIVATE src/core)
target_link_libraries(skinkit PRIVATE Qt6::Widgets)
set_target_properties(skinkit PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/kit
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/kit)

set(GEN ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${GEN})
if(CMAKE_STRIP)
  set(STRIP_KIT ${CMAKE_STRIP} --strip-all -o ${GEN}/SkinH_EL.stripped $<TARGET_FILE:skinkit>)
else()
  set(STRIP_KIT ${CMAKE_COMMAND} -E copy $<TARGET_FILE:skinkit> ${GEN}/SkinH_EL.stripped)
endif()
add_custom_command(OUTPUT ${GEN}/kit_image.cpp
  COMMAND ${STRIP_KIT}
  COMMAND quellon_embed blob KitImage ${GEN}/SkinH_EL.stripped ${QUELLON_KIT_IMAGE_SIZE} ${GEN}/kit_image.cpp
  DEPENDS skinkit quellon_embed
  COMMENT "Embedding the skin kit image (${QUELLON_KIT_IMAGE_SIZE} bytes)")
add_custom_command(OUTPUT ${GEN}/skin_table.cpp
  COMMAND quellon_embed skins ${CMAKE_SOURCE_DIR}/assets/skins/template.qss
          ${CMAKE_SOURCE_DIR}/assets/skins/themes.txt ${GEN}/skin_table.cpp
  DEPENDS quellon_embed assets/skins/template.qss assets/skins/themes.txt
  COMMENT "Generating the skin table")

add_library(quellon_assets STATIC ${GEN}/kit_image.cpp ${GEN}/skin_table.cpp)
target_include_directories(quellon_assets PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(quellon_assets PUBLIC core)

add_library(quellon_audio STATIC src/platform/audio/sdl_player.cpp)
target_include_directories(quellon_audio PUBLIC src)
target_link_libraries(quellon_audio PUBLIC core quellon_os PRIVATE SDL2::SDL2 SDL2_mixer::SDL2_mixer)

add_library(quellon_gui STATIC
  src/platform/qt/main_window.cpp
  src/platform/qt/adapters.cpp
  src/platform/qt/picture_box.h)
target_include_directories(quellon_gui PUBLIC src)
target_link_libraries(quellon_gui PUBLIC core Qt6::Widgets)
set_target_properties(quellon_gui PROPERTIES AUTOMOC ON AUTORCC ON)
qt_add_resources(quellon_gui pictures PREFIX /quellon BASE assets
  FILES assets/banner_top.jpg assets/banner_lower.jpg assets/icon.png)

add_executable(quellon WIN32 src/platform/qt/main.cpp)
target_link_libraries(quellon PRIVATE quellon_gui quellon_audio quellon_os quellon_assets)

# Benchmarks: built with the program, run by hand (see bench/README.md).
add_executable(musiclist_bench bench/musiclist_bench.cpp)
target_link_libraries(musiclist_bench PRIVATE quellon_gui quellon_os)
set_target_properties(musiclist_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_include_directories(musiclist_bench PRIVATE tests)

if(WIN32)
  # Icon and version information.
  enable_language(RC)
  configure_file(assets/quellon.rc.in ${GEN}/quellon.rc @ONLY)
  target_sources(quellon PRIVATE ${GEN}/quellon.rc)
endif()

include(cmake/Package.cmake)

# Benchmarks measure on Linux (resource usage, PulseAudio); the Windows build leaves them out.
if(WIN32)
  return()
endif()

add_executable(bad_clips_bench bench/bad_clips_bench.cpp)
target_link_libraries(bad_clips_bench PRIVATE quellon_audio)
set_target_properties(bad_clips_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_include_directories(bad_clips_bench PRIVATE tests)

find_package(Qt6 COMPONENTS Test)
if(Qt6Test_FOUND)
  add_executable(click_bench bench/click_bench.cpp)
  target_link_libraries(click_bench PRIVATE quellon_gui quellon_audio quellon_os quellon_assets Qt6::Test)
  set_target_properties(click_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_include_directories(click_bench PRIVATE tests)
endif()

# Against Qt Multimedia, both heard through a PulseAudio monitor; built when both are there.
find_package(Qt6 COMPONENTS Multimedia QUIET)
find_package(PkgConfig QUIET)
if(Qt6Multimedia_FOUND AND Qt6Test_FOUND AND PkgConfig_FOUND)
  pkg_check_modules(PULSE_SIMPLE IMPORTED_TARGET libpulse-simple)
  if(PULSE_SIMPLE_FOUND)
    add_executable(latency_compare bench/latency_compare.cpp)
    target_link_libraries(latency_compare PRIVATE quellon_gui quellon_audio quellon_os quellon_assets
                          Qt6::Multimedia Qt6::Test PkgConfig::PULSE_SIMPLE)
    set_target_properties(latency_compare PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_include_directories(latency_compare PRIVATE tests)
  endif()
endif()

add_executable(startup_bench bench/startup_bench.cpp)
target_link_libraries(startup_bench PRIVATE quellon_gui quellon_audio quellon_os quellon_assets)
set_target_properties(startup_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_include_directories(startup_bench PRIVATE tests)
