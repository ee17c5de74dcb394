#include "vault/own_writes.hpp"

#include <gtest/gtest.h>

#include "platform/fault_fs.hpp"
#include "vault/core.hpp"
#include "vault/test_support.hpp"

namespace vorlandine::vault {
namespace {

TEST(OwnWrites, MatchedOnceExpireAndNewerSupersedesOlder) {
  testing::TempDir d;
  HookedFs layer(nullptr);
  layer.fake_clock = true;
  ScopedFs scoped(&layer);
  OwnWrites w;
  std::string p = d / "Act.fountain";

  testing::put(p, "v1");
  w.note(p, content_hash("v1"));
  EXPECT_TRUE(w.match(p)->own);
  EXPECT_FALSE(w.match(p)->own);  // the same change seen again
  EXPECT_EQ(w.match(p)->hash, content_hash("v1"));

  // A different spelling of the same path matches.
  w.note(d / "act.FOUNTAIN", content_hash("v1"));
  EXPECT_TRUE(w.match(p)->own);

  w.note(p, content_hash("v1"));
  layer.now_ms += 31'000;
  EXPECT_FALSE(w.match(p)->own);
  EXPECT_EQ(w.size(), 0u);

  auto t1 = w.note(p, content_hash("v1"));
  w.confirm(t1);
  auto t2 = w.note(p, content_hash("v2"));
  w.confirm(t2);
  EXPECT_FALSE(w.match(p)->own);  // the file holds v1: the older note is gone
  testing::put(p, "v2");
  EXPECT_TRUE(w.match(p)->own);

  auto t3 = w.note(p, content_hash("v3"));
  w.forget(t3);
  testing::put(p, "v3");
  EXPECT_FALSE(w.match(p)->own);
  EXPECT_EQ(w.match(d / "missing").error().kind, ErrorKind::NotFound);
}

}  // namespace
}  // namespace vorlandine::vault
