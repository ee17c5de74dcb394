/*
 * Runs tables of addresses through the two checks and prints the address of a row that fails.
 */
#include "base/origin_rules.hpp"

#include <gtest/gtest.h>

namespace vorlandine {
namespace {

TEST(OriginRules, FenceLetsThroughOnlyThePagesOwnOrigins) {
  struct Case {
    const char* address;
    bool allowed;
  };
  for (const Case& c : {
           Case{"vorlandine://localhost/index.html", true},
           Case{"vorlandine://localhost/", true},
           Case{"vorlandine://localhost", false},
           Case{"vorlandine://localhost:8080/", false},
           Case{"VORLANDINE://localhost/", false},
           Case{"vorlandine://localhost.evil/", false},
           Case{"vorlandine://other/", false},
           Case{"https://localhost/", false},
           Case{"http://ipc.localhost/", false},
           Case{"http://127.0.0.1:8000/x", false},
           Case{"data:,x", true},
           Case{"DATA:,x", false},
           Case{"blob:vorlandine://localhost/0b1c", true},
           Case{"about:blank", true},
           Case{"", false},
           Case{"dat", false},
       }) {
    EXPECT_EQ(network_fence_allows(c.address), c.allowed) << c.address;
  }
}

// "vorlandine-fence" begins with the asset scheme but is longer, so it fails; a bare "vorlandine"
// has no colon and so no scheme to compare.
TEST(OriginRules, NavigationStaysOnTheAssetScheme) {
  struct Case {
    const char* address;
    bool allowed;
  };
  for (const Case& c : {Case{"vorlandine://localhost/any/path?q=1", true}, Case{"Vorlandine://elsewhere/", true},
                        Case{"https://example.org/", false}, Case{"http://other.test/", false},
                        Case{"file:///etc/passwd", false}, Case{"vorlandine-fence://localhost/", false},
                        Case{"vorlandine", false}}) {
    EXPECT_EQ(allows_navigation(c.address), c.allowed) << c.address;
  }
}

}  // namespace
}  // namespace vorlandine
