#pragma once
// Process-level system services for telemetry: random bytes, the kernel's
// release, the names on the current stack, and fatal-signal handling whose
// pieces are safe to use inside a signal handler.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlandine::platform {

void random_bytes(unsigned char* out, std::size_t size);
// False when the system's random source fails (it never blocks once seeded).
bool read_random(unsigned char* out, std::size_t size);
std::uint32_t process_id();
std::string kernel_release();  // "6.1.0-18-amd64"; empty when unknown

// The demangled names of the current thread's frames, youngest first, at most
// `max`; frames without an exported name are left out.
std::vector<std::string> stack_function_names(std::size_t max);

// Runs `handler` on an alternate stack for SIGSEGV, SIGBUS, SIGFPE, SIGILL and
// SIGABRT; after it returns the previous action is put back and the signal
// raised again. Installs once. `handler` must be async-signal-safe.
// SIGXFSZ is ignored from then on, so a write past a file-size limit fails with
// its error instead of ending the program.
void install_fatal_signal_handler(void (*handler)(int signal));
// Gives the calling thread its own alternate signal stack (once), so that a stack
// overflow on it still reaches the handler. Every thread the host starts calls it.
void prepare_thread_for_fatal_signals();
const char* fatal_signal_name(int signal);  // "SIGSEGV" ...

// Async-signal-safe helpers for the handler.
long realtime_seconds();
void make_folder(const char* path);
bool write_whole_file(const char* path, const char* data, std::size_t size);

}  // namespace vorlandine::platform
