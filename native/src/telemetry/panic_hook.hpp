#pragma once
// The host's panic hook: an uncaught exception (std::terminate) or a fatal
// signal writes one crash record of the native-panic kind, then the previous
// handler runs as before (the report on the error stream, the core dump).

#include <filesystem>
#include <string>

namespace vorlandine::telemetry {

// Installs the terminate handler and the fatal-signal handlers once; later
// calls do nothing. Call it early in start-up, before other threads exist.
void install_panic_hook();

// Where and how crash records are stamped; until it is set, the hook records
// nothing. A context whose values could never make a valid record is refused.
bool set_crash_context(const std::filesystem::path& crashes_folder, const std::string& version,
                       const std::string& os, const std::string& arch);

// The terminate path's body, callable on its own: records the current stack.
void record_panic_crash();

}  // namespace vorlandine::telemetry
