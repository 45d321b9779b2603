# libcrypto: found, given the link line its static archive needs, and
# asked what it offers.

if(NOT OMNISUM_SHARED_CRYPTO)
  set(OPENSSL_USE_STATIC_LIBS TRUE)
endif()
find_package(OpenSSL 1.1.1 REQUIRED COMPONENTS Crypto)

# Sets `out` to the `Libs.private` entries of the pkg-config file `pc`, its
# ${variables} replaced: what a static link needs besides the archive itself
# (OpenSSL 3.5 built with zlib and zstd needs -lz -lzstd, for one). Yields an
# empty list when the file has no such line.
function(omnisum_pc_private_libs pc out)
  file(STRINGS ${pc} lines)
  set(libs "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_.]+)=(.*)$")
      set(pc_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^Libs.private:(.*)$")
      set(libs "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  while(libs MATCHES "\\\${([A-Za-z0-9_.]+)}")
    string(REPLACE "\${${CMAKE_MATCH_1}}" "${pc_${CMAKE_MATCH_1}}" libs "${libs}")
  endwhile()
  separate_arguments(libs UNIX_COMMAND "${libs}")
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# FindOpenSSL links a static libcrypto with the threads and dl libraries
# alone; the library's own pkg-config file, installed beside it, says what
# else its build needs. The link checks below use the same target, so they
# link as the program does.
if(NOT OMNISUM_SHARED_CRYPTO)
  get_filename_component(libcrypto_dir ${OPENSSL_CRYPTO_LIBRARY} DIRECTORY)
  set(libcrypto_pc ${libcrypto_dir}/pkgconfig/libcrypto.pc)
  if(EXISTS ${libcrypto_pc})
    omnisum_pc_private_libs(${libcrypto_pc} OMNISUM_LIBCRYPTO_PRIVATE_LIBS)
    set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES
                 ${OMNISUM_LIBCRYPTO_PRIVATE_LIBS})
    string(JOIN " " private_libs ${OMNISUM_LIBCRYPTO_PRIVATE_LIBS})
    message(STATUS "omnisum static libcrypto link: ${OPENSSL_CRYPTO_LIBRARY} ${private_libs} "
                   "(from ${libcrypto_pc})")
  else()
    message(STATUS "omnisum static libcrypto link: ${OPENSSL_CRYPTO_LIBRARY} "
                   "(no ${libcrypto_pc} to add to it)")
  endif()
endif()

# The executable is static unless libcrypto is shared or the sanitizers,
# whose runtimes are shared, are on.
if(NOT OMNISUM_SHARED_CRYPTO AND NOT OMNISUM_SANITIZE)
  set(OMNISUM_STATIC_EXECUTABLE TRUE)
else()
  set(OMNISUM_STATIC_EXECUTABLE FALSE)
endif()

# Sets `result` when `source` compiles and links against libcrypto, linked
# as the executable is.
function(omnisum_check_libcrypto source result)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_LIBRARIES OpenSSL::Crypto)
  if(OMNISUM_STATIC_EXECUTABLE)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  endif()
  check_cxx_source_compiles("${source}" ${result})
endfunction()

# Without this every check below would fail and quietly choose the slower
# back-ends, where the real fault is a static archive the link lacks.
omnisum_check_libcrypto([[
  #include <openssl/crypto.h>
  int main() { return OPENSSL_init_crypto(0, nullptr) == 1 ? 0 : 1; }]] OMNISUM_LIBCRYPTO_LINKS)
if(NOT OMNISUM_LIBCRYPTO_LINKS)
  if(OMNISUM_STATIC_EXECUTABLE)
    message(FATAL_ERROR "A static program does not link with ${OPENSSL_CRYPTO_LIBRARY} "
            "${private_libs}: the static archives of the libraries it names "
            "are needed (on Debian 13: zlib1g-dev libzstd-dev), or -DOMNISUM_SHARED_CRYPTO=ON "
            "links the shared libcrypto instead. The configure log in CMakeFiles/ has the "
            "linker's message.")
  endif()
  message(FATAL_ERROR "A program does not link with ${OPENSSL_CRYPTO_LIBRARY}; the "
          "configure log in CMakeFiles/ has the linker's message.")
endif()

# libcrypto's low-level MD5, SHA-1 and SHA-2 functions, deprecated in OpenSSL
# 3.0 and missing from a library built without its deprecated interfaces.
if(OMNISUM_LOW_LEVEL)
  omnisum_check_libcrypto([[
    #define OPENSSL_SUPPRESS_DEPRECATED 1
    #include <openssl/md5.h>
    #include <openssl/sha.h>
    int main() {
      MD5_CTX m; SHA_CTX s1; SHA256_CTX s2; SHA512_CTX s5;
      return MD5_Init(&m) + SHA1_Init(&s1) + SHA256_Init(&s2) + SHA384_Init(&s5) + SHA512_Init(&s5);
    }]] OMNISUM_HAVE_LOW_LEVEL)
endif()

# The default provider's SHA-3 dispatch tables: global symbols of the static
# archive of OpenSSL 3, not exported by the shared library.
if(OMNISUM_LINKED_TABLES)
  omnisum_check_libcrypto([[
    #include <openssl/core_dispatch.h>
    extern "C" const OSSL_DISPATCH ossl_sha3_224_functions[], ossl_sha3_256_functions[],
        ossl_sha3_384_functions[], ossl_sha3_512_functions[];
    int main() {
      return ossl_sha3_224_functions[0].function_id + ossl_sha3_256_functions[0].function_id +
             ossl_sha3_384_functions[0].function_id + ossl_sha3_512_functions[0].function_id;
    }]] OMNISUM_HAVE_LINKED_TABLES)
endif()
