# The update installer: libcrypto for the Ed25519 signature check, and the publisher's public
# key. BRAMLYNE_UPDATE_PUBLIC_KEY names a PEM file with the key, which is compiled in. Without
# one the build installs no update at all, unless it is a test build
# (BRAMLYNE_UPDATE_TEST_KEY_FROM_ENV): that one reads the key at run time from the PEM file named
# by $BRAMLYNE_UPDATE_TEST_PUBLIC_KEY, so the test suites can make a key pair for each run and
# no private key ever lies next to the build.
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
target_link_libraries(bramlyne_platform PUBLIC OpenSSL::Crypto)

option(BRAMLYNE_UPDATE_TEST_KEY_FROM_ENV "Test build: read the update key from $BRAMLYNE_UPDATE_TEST_PUBLIC_KEY" OFF)

set(BRAMLYNE_UPDATE_KEY_PEM "")
if(BRAMLYNE_UPDATE_PUBLIC_KEY)
  if(NOT EXISTS ${BRAMLYNE_UPDATE_PUBLIC_KEY})
    message(FATAL_ERROR "BRAMLYNE_UPDATE_PUBLIC_KEY: no such file: ${BRAMLYNE_UPDATE_PUBLIC_KEY}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BRAMLYNE_UPDATE_PUBLIC_KEY})
  file(READ ${BRAMLYNE_UPDATE_PUBLIC_KEY} BRAMLYNE_UPDATE_KEY_PEM)
  if(NOT BRAMLYNE_UPDATE_KEY_PEM MATCHES "-----BEGIN PUBLIC KEY-----")
    message(FATAL_ERROR "BRAMLYNE_UPDATE_PUBLIC_KEY must be a PEM public key: ${BRAMLYNE_UPDATE_PUBLIC_KEY}")
  endif()
elseif(BRAMLYNE_UPDATE_TEST_KEY_FROM_ENV)
  message(WARNING "Test build: the update key is read at run time from $BRAMLYNE_UPDATE_TEST_PUBLIC_KEY")
else()
  message(WARNING "BRAMLYNE_UPDATE_PUBLIC_KEY is not set: this build cannot install updates")
endif()
if(BRAMLYNE_UPDATE_TEST_KEY_FROM_ENV)
  target_compile_definitions(bramlyne_platform PRIVATE BRAMLYNE_UPDATE_TEST_KEY_FROM_ENV)
endif()

file(CONFIGURE OUTPUT ${GEN_DIR}/update_public_key.h CONTENT
"#pragma once
// Generated at configure time from BRAMLYNE_UPDATE_PUBLIC_KEY (empty: none compiled in).
inline constexpr const char kUpdatePublicKeyPem[] = R\"PEM(@BRAMLYNE_UPDATE_KEY_PEM@)PEM\";
" @ONLY)
