# Windows builds: small, static executables that import nothing but Windows' own DLLs.
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--gc-sections)
if(CMAKE_BUILD_TYPE STREQUAL "MinSizeRel")
  add_link_options(-s)
endif()

# Reproducible executables: the same source gives the same bytes in any folder
# at any time. The linker otherwise stamps the link time into the PE header, and
# a __FILE__ would carry the build's own folder into the program.
add_link_options(-Wl,--no-insert-timestamp)
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)


# Programs, fixtures and tests share one folder so that the tests find them.
set(ZORVA_RUNTIME_DIR ${CMAKE_BINARY_DIR}/bin)

# The version numbers reach the .rc files through a generated header: a quoted
# string passed as -D through windres loses its quotes.
set(ZORVA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
include(${CMAKE_CURRENT_LIST_DIR}/version-parts.cmake)
zorva_four_part_version(${Zorva_VERSION} "," ZORVA_PRODUCT_VERSION_COMMAS)
zorva_four_part_version(${ZORVADOG_FILE_VERSION} "," ZORVADOG_FILE_VERSION_COMMAS)
zorva_four_part_version(${ZORVACMD_FILE_VERSION} "," ZORVACMD_FILE_VERSION_COMMAS)
configure_file(${PROJECT_SOURCE_DIR}/resources/zorva_version.h.in ${ZORVA_GENERATED_DIR}/zorva_version.h @ONLY)
# Where scripts/release.sh reads the version that names the download.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/release-version.txt CONTENT "${Zorva_VERSION}\n")

# A program whose .rc includes zorva_version.h. windres reports no header
# dependencies, so the header is named here: a new version rebuilds the block.
function(zorva_version_block target rc)
  target_include_directories(${target} PRIVATE ${ZORVA_GENERATED_DIR})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${ZORVA_GENERATED_DIR}/zorva_version.h)
endfunction()

# A program that keeps its symbols where the build strips the others: a hang
# dump's backtrace then names its functions.
function(zorva_keep_symbols target)
  target_compile_options(${target} PRIVATE -g)
  get_target_property(options ${target} LINK_OPTIONS)
  list(REMOVE_ITEM options -s)
  set_target_properties(${target} PROPERTIES LINK_OPTIONS "${options}")
endfunction()

# A test that the executable needs no DLL but Windows' own.
function(zorva_check_imports target)
  add_test(NAME imports.${target}
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${ZORVA_OBJDUMP} -DEXE=$<TARGET_FILE:${target}>
                   -P ${PROJECT_SOURCE_DIR}/cmake/check-imports.cmake)
endfunction()

# A test that the file's properties, as Windows shows them, carry the given file
# version and description (and comment, when given), the release's product
# version and the product name. The version block is read back by LLVM's
# llvm-readobj, a reader that is not ours.
find_program(ZORVA_READOBJ NAMES llvm-readobj llvm-readobj-14)
function(zorva_check_version target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILE_VERSION;DESCRIPTION;COMMENTS" "")
  add_test(NAME version.${target}
           COMMAND ${CMAKE_COMMAND} -DREADOBJ=${ZORVA_READOBJ} -DEXE=$<TARGET_FILE:${target}>
                   -DFileVersion=${arg_FILE_VERSION} -DProductVersion=${Zorva_VERSION} -DProductName=Zorva
                   -DFileDescription=${arg_DESCRIPTION} -DComments=${arg_COMMENTS}
                   -P ${PROJECT_SOURCE_DIR}/cmake/check-version.cmake)
endfunction()

# The application manifest that both .rc files embed (RT_MANIFEST 1): a rebuild
# when it changes (windres names no dependencies), and a test that the
# executable carries it, read back by llvm-readobj.
set(ZORVA_MANIFEST ${PROJECT_SOURCE_DIR}/resources/zorva.manifest)
function(zorva_manifest target rc)
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${ZORVA_MANIFEST})
  add_test(NAME manifest.${target}
           COMMAND ${CMAKE_COMMAND} -DREADOBJ=${ZORVA_READOBJ} -DEXE=$<TARGET_FILE:${target}>
                   -DMANIFEST=${ZORVA_MANIFEST} -P ${PROJECT_SOURCE_DIR}/cmake/check-manifest.cmake)
endfunction()
