#include "base/version.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

TEST(Version, IsSemanticVersion) {
  // Updates compare versions numerically; a malformed one would break that.
  EXPECT_TRUE(std::regex_match(std::string(vorlandine::version()), std::regex(R"(\d+\.\d+\.\d+)")));
}
