# The vault engine: libsodium for SHA-256, ICU for NFC and full lower-casing of path
# keys; the desktop Trash and the file manager's D-Bus interface (GIO) are the platform's.
pkg_check_modules(VORL_VAULT REQUIRED IMPORTED_TARGET gio-2.0 libsodium icu-uc)
target_link_libraries(vorlandine_vault PRIVATE PkgConfig::VORL_VAULT)
target_link_libraries(vorlandine_platform PRIVATE PkgConfig::VORL_VAULT)
