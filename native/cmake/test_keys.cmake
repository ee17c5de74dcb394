# The desktop tests press real keys on their private X server through the X test extension.
find_package(X11 REQUIRED)
if(NOT X11_XTest_FOUND)
  message(FATAL_ERROR "the X test extension (libxtst-dev) is needed by the desktop tests")
endif()
target_link_libraries(vorlandine_tests PRIVATE X11::X11 X11::Xtst)
