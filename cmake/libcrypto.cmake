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
# as the executable is; with RUNS, only when the program then also exits 0.
# Quiet: CMake's own "Performing Test ... - Failed" reads as an error where a
# failed check only chooses another back-end, so the callers say what was
# checked and what it chose.
function(omnisum_check_libcrypto source result)
  set(CMAKE_REQUIRED_QUIET ON)
  set(CMAKE_REQUIRED_LIBRARIES OpenSSL::Crypto)
  if(OMNISUM_STATIC_EXECUTABLE)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  endif()
  if(ARGV2 STREQUAL "RUNS")
    include(CheckCXXSourceRuns)
    check_cxx_source_runs("${source}" ${result})
  else()
    include(CheckCXXSourceCompiles)
    check_cxx_source_compiles("${source}" ${result})
  endif()
endfunction()

# Without this every check below would fail and quietly choose the slower
# back-ends, where the real fault is a static archive the link lacks.
omnisum_check_libcrypto([[
  #include <openssl/crypto.h>
  int main() { return OPENSSL_init_crypto(0, nullptr) == 1 ? 0 : 1; }]] OMNISUM_LIBCRYPTO_LINKS)
if(OMNISUM_LIBCRYPTO_LINKS)
  message(STATUS "omnisum: a program links with libcrypto: yes")
else()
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

# Sets `out` to whether a back-end is used, as `ask` (the value of the
# setting `setting`, or what it means for this back-end) asks: AUTO takes it
# where `have` says the library offers it, OFF never, and ON insists,
# stopping the configuration where the library lacks it (`what` names it).
# Prints one line: what was checked, and what is used (`otherwise` says what
# is used without it).
function(omnisum_choose_backend setting ask have what otherwise out)
  string(TOUPPER "${ask}" ask)
  if(ask STREQUAL "AUTO")
    set(use ${have})
    if(have)
      message(STATUS "omnisum: ${what}: found, used")
    else()
      message(STATUS "omnisum: ${what}: not found, so ${otherwise} (the configure log in "
              "CMakeFiles/ has the check's output)")
    endif()
  elseif(ask)
    if(NOT have)
      message(FATAL_ERROR "${setting}=${${setting}} asks for ${what}, which "
              "${OPENSSL_CRYPTO_LIBRARY} (version ${OPENSSL_VERSION}) lacks; "
              "leave ${setting} unset to choose by what the library offers.")
    endif()
    set(use TRUE)
    message(STATUS "omnisum: ${what}: found, used (${setting}=${${setting}})")
  else()
    set(use FALSE)
    message(STATUS "omnisum: ${what}: not used (${setting}=${${setting}}), so ${otherwise}")
  endif()
  set(${out} ${use} PARENT_SCOPE)
endfunction()

# The library back-end: OpenSSL 3's provider interface where the library has
# it, the EVP_sha256()-style getters of OpenSSL 1.1.1 and LibreSSL elsewhere.
# OMNISUM_CLASSIC_EVP=ON takes the getters anyway, OFF insists on providers.
string(TOUPPER "${OMNISUM_CLASSIC_EVP}" classic)
if(classic STREQUAL "AUTO")
  set(ask_provider AUTO)
elseif(classic)
  set(ask_provider OFF)
else()
  set(ask_provider ON)
endif()
if(ask_provider)
  omnisum_check_libcrypto([[
    #include <openssl/core_dispatch.h>
    #include <openssl/crypto.h>
    #include <openssl/provider.h>
    int main() {
      OSSL_PROVIDER* provider = OSSL_PROVIDER_load(nullptr, "default");
      int no_cache = 0;
      return OSSL_PROVIDER_query_operation(provider, OSSL_OP_DIGEST, &no_cache) != nullptr &&
             OSSL_PROVIDER_get0_provider_ctx(provider) != nullptr;
    }]] OMNISUM_HAVE_PROVIDER)
endif()
omnisum_choose_backend(OMNISUM_CLASSIC_EVP ${ask_provider} "${OMNISUM_HAVE_PROVIDER}"
                       "OpenSSL 3's provider interface"
                       "the library back-end takes the EVP_sha256()-style getters" use_provider)
if(use_provider)
  set(OMNISUM_USE_CLASSIC_EVP FALSE)
else()
  set(OMNISUM_USE_CLASSIC_EVP TRUE)
endif()

# SHA-3 itself, which LibreSSL before 3.8 lacks: the build goes on, and the
# four SHA-3 names then digest nothing.
omnisum_check_libcrypto([[
  #include <openssl/evp.h>
  int main() {
    return EVP_sha3_224() == nullptr || EVP_sha3_256() == nullptr || EVP_sha3_384() == nullptr ||
           EVP_sha3_512() == nullptr;
  }]] OMNISUM_HAVE_SHA3)
if(OMNISUM_HAVE_SHA3)
  message(STATUS "omnisum: SHA-3 in libcrypto: found")
else()
  message(WARNING "${OPENSSL_CRYPTO_LIBRARY} (version ${OPENSSL_VERSION}) has no SHA-3: "
          "sha3sum224 ... sha3sum512 will print no digest.")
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
omnisum_choose_backend(OMNISUM_LOW_LEVEL "${OMNISUM_LOW_LEVEL}" "${OMNISUM_HAVE_LOW_LEVEL}"
                       "the low-level MD5, SHA-1 and SHA-2 functions"
                       "MD5, SHA-1 and SHA-2 take the library back-end" OMNISUM_USE_LOW_LEVEL)

# The default provider's SHA-3 dispatch tables: global symbols of the static
# archive of OpenSSL 3, not exported by the shared library, and not public
# interface. The check runs them as the back-end would and compares FIPS 202's
# digests of "abc", so that an archive whose tables changed takes the provider
# route at configure time. A cross build runs it through
# CMAKE_CROSSCOMPILING_EMULATOR; without one it cannot tell, and does without.
if(OMNISUM_LINKED_TABLES)
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(STATUS "omnisum: no CMAKE_CROSSCOMPILING_EMULATOR to run the SHA-3 table check")
  else()
    file(READ ${CMAKE_CURRENT_LIST_DIR}/linked_tables_check.cc linked_tables_check)
    omnisum_check_libcrypto("${linked_tables_check}" OMNISUM_HAVE_WORKING_TABLES RUNS)
  endif()
endif()
omnisum_choose_backend(OMNISUM_LINKED_TABLES "${OMNISUM_LINKED_TABLES}"
                       "${OMNISUM_HAVE_WORKING_TABLES}"
                       "linked SHA-3 tables that give FIPS 202's digests of \"abc\""
                       "SHA-3 takes the library back-end" OMNISUM_USE_LINKED_TABLES)
