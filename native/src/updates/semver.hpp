#pragma once
// Semantic versions, parsed strictly and ordered by Semantic Versioning's
// precedence, then (only when all else is equal) by build metadata.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorlandine::updates {

struct Semver {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;    // dot-separated identifiers after "-"
  std::vector<std::string> build;  // after "+"
};

// The version, or the parser's message.
std::variant<Semver, std::string> parse_semver(std::string_view text);

// <0, 0, >0.
int compare(const Semver& a, const Semver& b);

// True exactly when `offered` is greater than `running`.
bool newer_than_running(const Semver& running, const Semver& offered);

}  // namespace vorlandine::updates
