# Libraries of the platform layer beyond Qt: the Secret Service client and X11 input.
find_package(Qt6Keychain REQUIRED)
pkg_check_modules(X11INPUT REQUIRED IMPORTED_TARGET x11 xtst)
target_link_libraries(bramlyne_platform PUBLIC Qt6Keychain::Qt6Keychain PkgConfig::X11INPUT)
