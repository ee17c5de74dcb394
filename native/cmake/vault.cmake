# The vault engine: GIO for the desktop Trash and the file manager's D-Bus
# interface, libsodium for SHA-256, ICU for NFC and full lower-casing of path keys.
pkg_check_modules(VORL_VAULT REQUIRED IMPORTED_TARGET gio-2.0 libsodium icu-uc)
target_link_libraries(vorlandine_core PUBLIC PkgConfig::VORL_VAULT)
