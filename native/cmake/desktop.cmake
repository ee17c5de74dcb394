# The window, its web view and the network fence (GTK 3 + WebKitGTK 4.1).
pkg_check_modules(VORL_DESKTOP REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
pkg_check_modules(VORL_WEBEXT REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
target_link_libraries(vorlandine_platform PRIVATE PkgConfig::VORL_DESKTOP)

# The fence runs inside the web process: its own module, apart from the platform library
# (platform/fence_extension/ is a folder of its own, which the platform's sources leave out).
add_library(vorlandine_fence MODULE ${VORL_SRC}/platform/fence_extension/fence_extension.cpp
                                    ${VORL_SRC}/base/origin_rules.cpp)
target_include_directories(vorlandine_fence PRIVATE ${VORL_INCLUDE}/base ${VORL_INCLUDE}/platform)
target_link_libraries(vorlandine_fence PRIVATE PkgConfig::VORL_WEBEXT)
# Looked up beside the executable; the folder holds this module alone.
set_target_properties(vorlandine_fence PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/vorlandine-webext
                                                  CXX_VISIBILITY_PRESET hidden)
add_dependencies(vorlandine_platform vorlandine_fence)

# The tests drive GTK themselves (the Xvfb tests, the dialogs).
target_link_libraries(vorlandine_tests PRIVATE PkgConfig::VORL_DESKTOP PkgConfig::VORL_BROTLI)

# The platform's floor for the start-up benchmark: one inline page in a bare web view.
add_executable(startup_floor ${CMAKE_CURRENT_LIST_DIR}/../bench/bench_startup_floor.c)
target_link_libraries(startup_floor PRIVATE PkgConfig::VORL_DESKTOP)
set_target_properties(startup_floor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

# The start-up bench's peer: the same window and scheme, one command, the play's reader and the bare editor.
add_executable(startup_peer ${CMAKE_CURRENT_LIST_DIR}/../bench/bench_startup_peer.c)
target_link_libraries(startup_peer PRIVATE PkgConfig::VORL_DESKTOP)
set_target_properties(startup_peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
