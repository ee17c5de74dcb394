#pragma once
// The writer's Documents folder: what xdg-user-dir names, else ~/Documents.

#include <optional>
#include <string>

namespace vorlandine {

// None when neither xdg-user-dir nor a home folder names one.
std::optional<std::string> documents_folder();

}  // namespace vorlandine
