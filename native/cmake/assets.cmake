# The built page (page/dist) is Brotli-compressed and compiled into the program.
pkg_check_modules(VORL_BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(VORL_SODIUM REQUIRED IMPORTED_TARGET libsodium)

add_executable(embed_assets ${CMAKE_CURRENT_LIST_DIR}/embed_assets.cpp)
target_link_libraries(embed_assets PRIVATE PkgConfig::VORL_BROTLI PkgConfig::VORL_SODIUM)

set(VORL_PAGE_DIST ${CMAKE_CURRENT_LIST_DIR}/../../page/dist)
if(NOT EXISTS ${VORL_PAGE_DIST}/index.html)
  message(WARNING "page/dist has no index.html: build the page first (make build); the program will embed no page")
endif()
file(GLOB_RECURSE VORL_PAGE_FILES CONFIGURE_DEPENDS ${VORL_PAGE_DIST}/*)
set(VORL_ASSETS_OUT ${CMAKE_BINARY_DIR}/generated/assets)
add_custom_command(
  OUTPUT ${VORL_ASSETS_OUT}/embedded_assets.cpp
  COMMAND embed_assets ${VORL_PAGE_DIST} ${VORL_ASSETS_OUT}
  COMMAND ${CMAKE_COMMAND} -E touch_nocreate ${VORL_ASSETS_OUT}/embedded_assets.cpp
  DEPENDS embed_assets ${VORL_PAGE_FILES}
  COMMENT "Embedding the built page"
  VERBATIM)
# The page's server (lib/asset_server) and the assets it serves.
target_sources(vorlandine_lib PRIVATE ${VORL_ASSETS_OUT}/embedded_assets.cpp)
target_link_libraries(vorlandine_lib PRIVATE PkgConfig::VORL_BROTLI)
