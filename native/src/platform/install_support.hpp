#pragma once
// What the updater's install asks of the system beyond the file layer: whose a
// folder is, the machine's architecture, and starting the new program in place
// of this one.

#include <string>
#include <vector>

namespace vorlandine::platform {

// The open file or folder belongs to the user this program runs as.
bool owned_by_this_user(int fd);

// "x86_64" or "aarch64", as the system names the machine; what else it says otherwise.
std::string machine_architecture();

// Replaces this process with the program (an argument vector, never a shell), nothing
// of this one handed over but the standard streams; answers only when it could not.
std::string exec_replacing(const std::string& path, const std::vector<std::string>& argv);

}  // namespace vorlandine::platform
