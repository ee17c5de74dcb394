# Host core: the dispatcher's runtime is standalone Asio (header only); the
# system opener uses GIO.
target_compile_definitions(vorlandine_core PUBLIC ASIO_STANDALONE ASIO_NO_DEPRECATED)
