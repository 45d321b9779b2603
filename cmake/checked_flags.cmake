# Flags that not every compiler takes for every target (clang takes no
# -fstack-clash-protection for DragonFly BSD, -fcf-protection is x86's): each
# is added only where a test compile or link with it gives no warning, since
# under -Werror one unused flag fails every file.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

# Adds `flag` to every compile of this folder and below where the compiler
# takes it, and to the global property OMNISUM_APPLIED_FLAGS, which the
# hardening test reads; otherwise says so and adds nothing.
function(omnisum_add_compile_option_if_taken flag)
  string(MAKE_C_IDENTIFIER "OMNISUM_CXX_TAKES${flag}" taken)
  set(CMAKE_REQUIRED_FLAGS -Werror)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_compiler_flag(${flag} ${taken})
  if(${taken})
    add_compile_options(${flag})
    set_property(GLOBAL APPEND PROPERTY OMNISUM_APPLIED_FLAGS ${flag})
  else()
    message(STATUS "omnisum: the compiler does not take ${flag} for this target: built without it")
  endif()
endfunction()

# Adds `flag` to every link of this folder and below where the compiler
# driver and linker take it, and to OMNISUM_APPLIED_FLAGS; otherwise says so
# and adds nothing.
function(omnisum_add_link_option_if_taken flag)
  string(MAKE_C_IDENTIFIER "OMNISUM_LINKER_TAKES${flag}" taken)
  set(CMAKE_REQUIRED_FLAGS -Werror)
  set(CMAKE_REQUIRED_QUIET ON)
  check_linker_flag(CXX ${flag} ${taken})
  if(${taken})
    add_link_options(${flag})
    set_property(GLOBAL APPEND PROPERTY OMNISUM_APPLIED_FLAGS ${flag})
  else()
    message(STATUS "omnisum: the linker does not take ${flag} for this target: linked without it")
  endif()
endfunction()
