# Include roots: a folder of the build tree that holds one symbolic link, named
# like a source folder, to that folder. A target sees the headers of a source
# folder as "<folder>/<name>.h" only through that folder's root, and each
# library puts only its own root on its public include path, so an include
# of a library that a target does not link fails to compile.
function(omnisum_include_root folder out)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# omnisum_library(<folder> SOURCES ... [DEPENDS <targets>] [PRIVATE_DEPENDS <targets>])
# declares the library omnisum_<folder> of one source folder. DEPENDS are the
# libraries its headers use; PRIVATE_DEPENDS those only its sources use.
function(omnisum_library folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS")
  omnisum_include_root(${folder} root)
  add_library(omnisum_${folder} STATIC ${arg_SOURCES})
  target_include_directories(omnisum_${folder} PUBLIC ${root})
  target_compile_options(omnisum_${folder} PRIVATE ${OMNISUM_WARNINGS})
  target_link_libraries(omnisum_${folder} PUBLIC ${arg_DEPENDS} PRIVATE ${arg_PRIVATE_DEPENDS})
endfunction()
