# Fails unless the executable carries the application manifest as resource
# RT_MANIFEST 1, as llvm-readobj reads it back: byte for byte the project's
# manifest file, which asks for the invoker's rights, names Windows 7 to 11 as
# supported and declares the program aware of the system DPI.
# Usage: cmake -DREADOBJ=... -DEXE=... -DMANIFEST=... -P check-manifest.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/readobj-resource.cmake)

# Windows reads a program's own manifest from type 24, name 1 only.
zorva_read_resource("Type: MANIFEST (ID 24)" hex)
string(REGEX MATCH "Name: ([^\n]*)" _ "${RESOURCE_DUMP}")
if(NOT CMAKE_MATCH_1 STREQUAL "(ID 1) [")
  message(FATAL_ERROR "${EXE}'s manifest resource is named ${CMAKE_MATCH_1}, not (ID 1)")
endif()

file(READ ${MANIFEST} expected_hex HEX)
string(TOUPPER "${expected_hex}" expected_hex)
if(NOT hex STREQUAL expected_hex)
  string(LENGTH "${hex}" found_length)
  string(LENGTH "${expected_hex}" expected_length)
  math(EXPR found_length "${found_length} / 2")
  math(EXPR expected_length "${expected_length} / 2")
  message(FATAL_ERROR "${EXE}'s manifest (${found_length} bytes) is not ${MANIFEST} (${expected_length} bytes)")
endif()

# What the manifest must say (the resource is the file, byte for byte).
file(READ ${MANIFEST} text)
set(errors "")
foreach(expected IN ITEMS
        "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"
        "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>"
        "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>"
        "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>"
        "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"
        "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>")
  string(FIND "${text}" "${expected}" found)
  if(found EQUAL -1)
    string(APPEND errors "\n  no ${expected}")
  else()
    message(STATUS "manifest: ${expected}")
  endif()
endforeach()
if(errors)
  message(FATAL_ERROR "${EXE}'s manifest:${errors}")
endif()
