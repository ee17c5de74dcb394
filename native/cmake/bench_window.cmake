# The real-window benchmark presses keys through the X test extension, as the desktop tests do.
find_package(X11 REQUIRED)
target_link_libraries(bench_window PRIVATE X11::X11 X11::Xtst)
