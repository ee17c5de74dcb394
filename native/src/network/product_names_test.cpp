// The program holds none of the test build's names: no loopback host, no test
// authority, no harness. What points a test at loopback lives in the test
// executable alone.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/loopback_https.hpp"

namespace vorlandine {
namespace {

TEST(ProductBinary, HoldsNoneOfTheTestBuildsNames) {
  std::ifstream f(VORLANDINE_EXE, std::ios::binary);
  ASSERT_TRUE(f) << VORLANDINE_EXE;
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string exe = ss.str();
  ASSERT_GT(exe.size(), 100000u);
  const auto& h = testing::loopback_hosts();
  std::vector<std::string> names{h.update, h.release_site, h.asset_hosts[0], h.asset_hosts[1], h.report,
                                 h.feedback, h.links, ".vorlandine.test", "LoopbackHttps", "loopback_authority",
                                 "Loopback Test Authority", "MinisignSigner", "unreachable_client", "httplib"};
  for (const auto& n : names) EXPECT_EQ(exe.find(n), std::string::npos) << "the program holds " << n;
  // ...while the test executable does hold them, so the check looks for what is there.
  std::ifstream self("/proc/self/exe", std::ios::binary);
  std::stringstream me;
  me << self.rdbuf();
  EXPECT_NE(me.str().find(h.update), std::string::npos);
}

}  // namespace
}  // namespace vorlandine
