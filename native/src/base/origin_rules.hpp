#pragma once
#include <string_view>

namespace vorlandine {

// The page may reach its own origin and the in-page schemes, nothing else. Byte-exact
// prefixes, letter case included; shared by the fence in the web process.
bool network_fence_allows(std::string_view address);

// Navigations stay on the page's asset scheme (any host); everything else is cancelled.
bool allows_navigation(std::string_view address);

}  // namespace vorlandine
