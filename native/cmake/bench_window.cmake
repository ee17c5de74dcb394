# The real-window benchmarks press keys through the X test extension, as the desktop tests do.
find_package(X11 REQUIRED)
foreach(b bench_window bench_startup bench_sigkill_recovery)
  target_link_libraries(${b} PRIVATE X11::X11 X11::Xtst)
endforeach()
