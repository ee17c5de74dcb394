/*
 * Checks the two app folders against a table of environments: each row sets or unsets the three
 * variables, then asks both functions.
 */
#include "platform/app_paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vorlandine {
namespace {

TEST(AppPaths, FollowTheXdgVariablesThenHome) {
  struct Case {
    const char* data;   // nullptr: unset
    const char* cache;
    const char* home;
    std::optional<std::string> app_data;
    std::optional<std::string> local;
  };
  // An empty HOME still counts as set, so the password database is not asked and both answers are
  // none. A relative HOME spoils only the folder whose own variable is missing.
  const Case cases[] = {
      {"/x/data", "/x/cache", "/h", "/x/data/org.kestry.vorlandine", "/x/cache/org.kestry.vorlandine"},
      {nullptr, nullptr, "/h", "/h/.local/share/org.kestry.vorlandine", "/h/.cache/org.kestry.vorlandine"},
      // Relative values are not valid XDG folders.
      {"rel/data", "", "/h", "/h/.local/share/org.kestry.vorlandine", "/h/.cache/org.kestry.vorlandine"},
      {nullptr, nullptr, "", std::nullopt, std::nullopt},
      {"/x/data", nullptr, "relative", "/x/data/org.kestry.vorlandine", std::nullopt},
  };
  for (const auto& c : cases) {
    // A null must unset the variable, since home_dir treats a HOME that is unset differently from
    // an empty one.
    auto set = [](const char* name, const char* v) { v ? setenv(name, v, 1) : unsetenv(name); };
    set("XDG_DATA_HOME", c.data);
    set("XDG_CACHE_HOME", c.cache);
    set("HOME", c.home);
    auto a = app_data_dir();
    auto l = local_app_data_dir();
    EXPECT_EQ(a ? std::optional<std::string>(a->string()) : std::nullopt, c.app_data);
    EXPECT_EQ(l ? std::optional<std::string>(l->string()) : std::nullopt, c.local);
  }
}

}  // namespace
}  // namespace vorlandine
