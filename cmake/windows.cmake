# Windows builds: small, static executables that import nothing but Windows' own DLLs.
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--gc-sections)
if(CMAKE_BUILD_TYPE STREQUAL "MinSizeRel")
  add_link_options(-s)
endif()


# Programs, fixtures and tests share one folder so that the tests find them.
set(ZORVA_RUNTIME_DIR ${CMAKE_BINARY_DIR}/bin)

# A test that the executable needs no DLL but Windows' own.
function(zorva_check_imports target)
  add_test(NAME imports.${target}
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${ZORVA_OBJDUMP} -DEXE=$<TARGET_FILE:${target}>
                   -P ${PROJECT_SOURCE_DIR}/cmake/check-imports.cmake)
endfunction()
