# The update installer: libcrypto for the Ed25519 signature check, and the publisher's public
# key compiled in. BRAMLYNE_UPDATE_PUBLIC_KEY names a PEM file with the public key. Without
# one, the build makes a throwaway key pair in the build folder (a test build: only installers
# signed with that key, which the host tests use, are accepted). No private key is ever kept
# in the source tree.
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
target_link_libraries(bramlyne_platform PUBLIC OpenSSL::Crypto)

if(BRAMLYNE_UPDATE_PUBLIC_KEY)
  set(_update_key ${BRAMLYNE_UPDATE_PUBLIC_KEY})
else()
  set(_update_key_dir ${CMAKE_BINARY_DIR}/update-test-key)
  set(_update_key ${_update_key_dir}/public.pem)
  if(NOT EXISTS ${_update_key})
    find_program(OPENSSL_TOOL openssl REQUIRED)
    file(MAKE_DIRECTORY ${_update_key_dir})
    execute_process(COMMAND ${OPENSSL_TOOL} genpkey -algorithm ed25519 -out ${_update_key_dir}/private.pem
                    RESULT_VARIABLE _rc)
    if(_rc EQUAL 0)
      execute_process(COMMAND ${OPENSSL_TOOL} pkey -in ${_update_key_dir}/private.pem -pubout -out ${_update_key}
                      RESULT_VARIABLE _rc)
    endif()
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "Could not make the test update key in ${_update_key_dir}")
    endif()
    file(CHMOD ${_update_key_dir}/private.pem PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
  message(WARNING "BRAMLYNE_UPDATE_PUBLIC_KEY is not set: this build accepts only installers signed "
                  "with the test key in ${_update_key_dir}")
endif()

if(NOT EXISTS ${_update_key})
  message(FATAL_ERROR "BRAMLYNE_UPDATE_PUBLIC_KEY: no such file: ${_update_key}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_update_key})
file(READ ${_update_key} BRAMLYNE_UPDATE_KEY_PEM)
if(NOT BRAMLYNE_UPDATE_KEY_PEM MATCHES "-----BEGIN PUBLIC KEY-----")
  message(FATAL_ERROR "BRAMLYNE_UPDATE_PUBLIC_KEY must be a PEM public key: ${_update_key}")
endif()
file(CONFIGURE OUTPUT ${GEN_DIR}/update_public_key.h CONTENT
"#pragma once
// Generated at configure time from ${_update_key}.
inline constexpr const char kUpdatePublicKeyPem[] = R\"PEM(@BRAMLYNE_UPDATE_KEY_PEM@)PEM\";
" @ONLY)
