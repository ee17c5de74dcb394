#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vorlandine {

// Outside settings of the web view: WEBVIEW2_* in any case, and the inspector's server
// variables, which would let anyone on the network drive the page and its commands; and
// SSLKEYLOGFILE, which would have the TLS library write every connection's secrets out.
bool is_outside_webview_variable(std::string_view name);

// Removes those variables from this process; returns their names. A removal the system
// refuses is a crash (exit code 101).
std::vector<std::string> clean_environment();

// The whole life of the program; returns the exit code.
int run(int argc, char** argv);

// Ends the process with `code` once run() is over. Background threads (the watcher, the
// workers) are still running then, so no static destructor may run under them.
[[noreturn]] void end_process(int code);

}  // namespace vorlandine
