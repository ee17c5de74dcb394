# The network floor: libcurl (OpenSSL, the system's authorities and proxy environment)
# and libsodium for minisign.
pkg_check_modules(VORL_NET REQUIRED IMPORTED_TARGET libcurl libsodium)
target_link_libraries(vorlandine_network PRIVATE PkgConfig::VORL_NET)

# The tests' loopback HTTPS server (cpp-httplib with OpenSSL) and its harness, which
# only the test executable holds: the program itself has no way to trust a test
# authority or to reach loopback under a host's name.
pkg_check_modules(VORL_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
file(GLOB VORL_NET_HARNESS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../tests/loopback_*.cpp)
target_sources(vorlandine_tests PRIVATE ${VORL_NET_HARNESS})
target_include_directories(vorlandine_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(vorlandine_tests PRIVATE PkgConfig::VORL_HTTPLIB PkgConfig::VORL_NET)

# The updates' benchmark runs the download against the same loopback server.
target_sources(bench_updates PRIVATE ${VORL_NET_HARNESS})
target_include_directories(bench_updates PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(bench_updates PRIVATE PkgConfig::VORL_HTTPLIB PkgConfig::VORL_NET)

# The loopback test build: the program itself with the report and update sites of
# tests/test_build_site.cpp in place of the maker's, so the
# real-window tests hear the sending thread and serve updates on loopback. Only
# the tests run it; it is never installed, and the program holds none of its names.
add_executable(vorlandine_loopback ${CMAKE_CURRENT_LIST_DIR}/../src/main.cpp ${CMAKE_CURRENT_LIST_DIR}/../tests/test_build_site.cpp)
target_include_directories(vorlandine_loopback PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(vorlandine_loopback PRIVATE vorlandine_lib vorlandine_network vorlandine_settings vorlandine_telemetry vorlandine_updates PkgConfig::VORL_NET)
add_dependencies(vorlandine_tests vorlandine_loopback)
target_compile_definitions(vorlandine_tests PRIVATE VORLANDINE_LOOPBACK_EXE="$<TARGET_FILE:vorlandine_loopback>")
