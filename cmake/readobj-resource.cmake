# Shared by the resource checks: one resource of an executable, as llvm-readobj
# dumps it, read back as hex digits, two a byte.
# Usage: include() it, then zorva_read_resource(<type text> <output variable>),
# with READOBJ and EXE set. <type text> is how the dump names the type, such as
# "Type: VERSIONINFO". The variable RESOURCE_DUMP holds the dump from that type on.
function(zorva_read_resource type_text out)
  if(NOT READOBJ)
    message(FATAL_ERROR "llvm-readobj was not found (Debian package llvm; scripts/setup.sh installs it)")
  endif()
  execute_process(COMMAND ${READOBJ} --coff-resources ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "llvm-readobj failed on ${EXE}")
  endif()
  string(FIND "${dump}" "${type_text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${EXE} has no resource of ${type_text}")
  endif()
  string(SUBSTRING "${dump}" ${at} -1 dump)
  # The resource's dump rows count up from offset 0000; the next resource's
  # rows start again from 0000.
  string(REGEX MATCHALL "\n *[0-9A-F]+: [0-9A-F ]+ \\|" rows "${dump}")
  set(hex "")
  set(offset 0)
  foreach(row IN LISTS rows)
    string(REGEX MATCH "([0-9A-F]+): ([0-9A-F ]+)" _ "${row}")
    math(EXPR row_offset "0x${CMAKE_MATCH_1}")
    if(NOT row_offset EQUAL offset)
      break()
    endif()
    string(REPLACE " " "" bytes "${CMAKE_MATCH_2}")
    string(APPEND hex "${bytes}")
    math(EXPR offset "${offset} + 16")
  endforeach()
  set(${out} "${hex}" PARENT_SCOPE)
  set(RESOURCE_DUMP "${dump}" PARENT_SCOPE)
endfunction()
