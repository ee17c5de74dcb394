/*
 * Answers two yes-or-no questions about an address from its raw text, one by matching a leading
 * prefix and the other by comparing the scheme alone.
 */
#include "base/origin_rules.hpp"

#include "base/app_config.hpp"

namespace vorlandine {

bool network_fence_allows(std::string_view address) {
  static constexpr std::string_view kPrefixes[] = {kAssetOrigin, "data:", "blob:", "about:"};
  for (auto p : kPrefixes)
    if (address.starts_with(p)) return true;
  return false;
}

bool allows_navigation(std::string_view address) {
  // Scheme compared as parsed (lower case); the scheme ends at the first ':'.
  auto colon = address.find(':');
  if (colon == std::string_view::npos) return false;
  auto scheme = address.substr(0, colon);
  // Equal lengths keep the index below inside kAssetScheme and refuse a longer scheme that merely
  // begins with it.
  if (scheme.size() != kAssetScheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(scheme[i])) != kAssetScheme[i]) return false;
  return true;
}

}  // namespace vorlandine
