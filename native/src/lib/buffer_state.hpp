#pragma once
// buffer-state.json: whether words exist that the disk does not have. The page
// keeps it current through set_buffer_state; the host writes it clean at start
// and the quit watchdog reads it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vorlandine {

std::optional<std::filesystem::path> buffer_state_path();

// RFC 3339 in UTC with "+00:00" and only as many fraction digits as needed
// (none, 3, 6 or 9).
std::string format_updated_at(std::chrono::system_clock::time_point t);

// nullopt on success, else the failure's text. This process's own word: when it says dirty
// and cannot be written, read_buffer_dirty answers dirty until a later one lands.
std::optional<std::string> write_buffer_state(bool dirty);
std::optional<std::string> write_buffer_state(bool dirty, std::uint32_t pid, std::chrono::system_clock::time_point now);

// True unless the file is this process's own and says clean. A file another
// process left, a missing or damaged one, or a `dirty` that is not a boolean
// may hide words, so the writer is asked before they could be lost; so does a dirty
// word of this process's that the file could not take.
bool read_buffer_dirty();

// Whether the file another process left says words were unsaved: the run before this one
// ended without its quit (a kill, a crash, the power) while the writer had words not on disk.
// A missing or damaged file says nothing of the kind.
bool read_left_unsaved();
// Taken once at start, before the file is written clean; answered by last_run_unsaved.
void note_last_run_end();
bool last_run_unsaved();

}  // namespace vorlandine
