# Host core: the dispatcher's runtime is standalone Asio (header only); the
# system opener uses GIO; text and the hand-over read Unicode through utf8proc.
pkg_check_modules(HOSTCORE_DEPS REQUIRED IMPORTED_TARGET libutf8proc gio-2.0)
target_compile_definitions(vorlandine_lib PRIVATE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(vorlandine_base PRIVATE PkgConfig::HOSTCORE_DEPS)
target_link_libraries(vorlandine_opens PRIVATE PkgConfig::HOSTCORE_DEPS)
target_link_libraries(vorlandine_platform PRIVATE PkgConfig::HOSTCORE_DEPS)

# The panic hook names frames through dladdr, which sees only exported symbols.
target_link_options(vorlandine_telemetry INTERFACE -rdynamic)
