# Prints the nine command names, one a line: cmake -P cmake/print_command_names.cmake
include(${CMAKE_CURRENT_LIST_DIR}/command_names.cmake)
foreach(name IN LISTS OMNISUM_COMMAND_NAMES)
  message("${name}")
endforeach()
