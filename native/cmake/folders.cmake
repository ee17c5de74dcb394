# Folder choice: the native file dialogs are GTK 3's.
pkg_check_modules(FOLDERS_GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
target_link_libraries(vorlandine_platform PRIVATE PkgConfig::FOLDERS_GTK3)
