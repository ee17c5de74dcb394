#pragma once
#include <string_view>

namespace vorlandine {

// The program's identity, shared by start-up, diagnostics and updates.
inline constexpr std::string_view kProductName = "Vorlandine";
inline constexpr std::string_view kIdentifier = "org.kestry.vorlandine";
std::string_view version();

}  // namespace vorlandine
