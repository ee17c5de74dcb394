/*
 * Answers on every call that there is no package family name.
 */
#include "platform/package_identity.hpp"

namespace vorlandine::platform {

std::optional<std::string> package_family_name() { return std::nullopt; }

}  // namespace vorlandine::platform
