# Printing a finished PDF: poppler draws its pages into GTK's print job (platform only).
pkg_check_modules(VORL_PRINT REQUIRED IMPORTED_TARGET poppler-glib gtk+-unix-print-3.0)
target_link_libraries(vorlandine_platform PRIVATE PkgConfig::VORL_PRINT)
