#pragma once
// Showing a file in the file manager: its D-Bus interface, else the parent folder
// opened with its default handler. Paths pass as values, never through a shell.

#include <string>

#include "platform/io_error.hpp"

namespace vorlandine {

class RevealFacility {
 public:
  virtual ~RevealFacility() = default;
  // org.freedesktop.FileManager1.ShowItems with the file's URI; false when unavailable.
  virtual bool show_items(const std::string& uri);
  // The folder opened with the system's default handler; the error text on failure.
  virtual Result<std::monostate> open_folder(const std::string& folder_uri);
};

RevealFacility& reveal_facility();
RevealFacility* set_reveal_facility(RevealFacility* r);

std::string file_uri(const std::string& absolute_path);

// Shows the path selected in its folder.
Result<std::monostate> reveal_path(const std::string& absolute_path);

}  // namespace vorlandine
