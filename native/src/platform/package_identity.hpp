#pragma once
#include <optional>
#include <string>

namespace vorlandine::platform {

// The package family name of this process, or none for an ordinary install.
// This build is never packaged; callers still ask on every use.
std::optional<std::string> package_family_name();

}  // namespace vorlandine::platform
