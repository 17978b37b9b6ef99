# Windows builds: small, static executables that import nothing but Windows' own DLLs.
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--gc-sections)
if(CMAKE_BUILD_TYPE STREQUAL "MinSizeRel")
  add_link_options(-s)
endif()

# A GUI-subsystem program without a console.
function(zorva_gui_program target)
  target_link_options(${target} PRIVATE -mwindows)
endfunction()
