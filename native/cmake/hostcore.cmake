# Host core: the dispatcher's runtime is standalone Asio (header only); the
# system opener uses GIO.
target_compile_definitions(vorlandine_core PUBLIC ASIO_STANDALONE ASIO_NO_DEPRECATED)

pkg_check_modules(HOSTCORE_DEPS REQUIRED IMPORTED_TARGET libutf8proc gio-2.0)
target_link_libraries(vorlandine_core PUBLIC PkgConfig::HOSTCORE_DEPS)

# The panic hook names frames through dladdr, which sees only exported symbols.
target_link_options(vorlandine_core INTERFACE -rdynamic)
