# A skin kit library: file name "SkinH_EL.dll" on every platform, one undecorated export.
function(quellon_kit_library target)
  add_library(${target} SHARED ${ARGN})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/kit)
  target_link_libraries(${target} PRIVATE quellon_options)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME SkinH_EL PREFIX "" SUFFIX ".dll"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    QUELLON_PLAIN ON)
  if(MINGW)
    # stdcall exports are decorated ("SkinH_AttachRes@24") unless told otherwise.
    target_link_options(${target} PRIVATE -Wl,--kill-at)
  elseif(MSVC)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/kit/skinkit.def)
  endif()
endfunction()
