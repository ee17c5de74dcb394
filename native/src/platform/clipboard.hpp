#pragma once
// The desktop clipboard (GTK's), from any thread: the text is handed to the main
// thread, which owns the clipboard, and the caller waits for it to be taken.

#include <optional>
#include <string>

namespace vorlandine::platform {

// None on success, else "the clipboard would not take the diagnostics".
std::optional<std::string> copy_to_clipboard(const std::string& text);

}  // namespace vorlandine::platform
