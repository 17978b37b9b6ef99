# A version of up to four numbers, made four (the form of a version block's
# fixed numbers) and joined with `separator`: 1.2.0 with "," gives 1,2,0,0.
# Shared by the build (the .rc numbers) and check-version.cmake.
function(zorva_four_part_version version separator out)
  string(REPLACE "." ";" parts "${version}")
  list(LENGTH parts count)
  while(count LESS 4)
    list(APPEND parts 0)
    math(EXPR count "${count} + 1")
  endwhile()
  list(JOIN parts "${separator}" joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()
