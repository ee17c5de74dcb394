/*
 * Tests how addresses are parsed, written back and resolved against a base, and which address
 * texts is_permitted_address accepts. The parsing tests compare both single parts and the rebuilt
 * text.
 */
#include "network/url.hpp"

#include <gtest/gtest.h>

#include "network/hosts.hpp"

namespace vorlandine::net {
namespace {

// In the case with dot segments each ".." takes away one folder: /org/repo/releases/../../other/x
// loses releases, then repo, and /org/other/x is left.
TEST(Url, ReadsAnAddressInItsNormalForm) {
  struct Case {
    const char* text;
    const char* host;
    std::optional<unsigned> port;
    const char* path;
    const char* normal;
  } cases[] = {
      {"https://Updates.Example.ORG/v1/x", "updates.example.org", std::nullopt, "/v1/x",
       "https://updates.example.org/v1/x"},
      {"https://h.example:443/a", "h.example", std::nullopt, "/a", "https://h.example/a"},
      {"https://h.example:8443/a", "h.example", 8443, "/a", "https://h.example:8443/a"},
      {"https://h.example/org/repo/releases/../../other/x", "h.example", std::nullopt, "/org/other/x",
       "https://h.example/org/other/x"},
      {"https://h.example", "h.example", std::nullopt, "/", "https://h.example/"},
  };
  for (const auto& c : cases) {
    auto u = parse_url(c.text);
    // The message is built only when the assertion fails, which is when u does hold the string;
    // otherwise this std::get would throw.
    ASSERT_TRUE(std::holds_alternative<Url>(u)) << c.text << ": " << std::get<std::string>(u);
    const Url& url = std::get<Url>(u);
    EXPECT_EQ(url.host, c.host) << c.text;
    EXPECT_EQ(url.port, c.port) << c.text;
    EXPECT_EQ(url.path, c.path) << c.text;
    EXPECT_EQ(url.text(), c.normal) << c.text;
  }
}

TEST(Url, KeepsWhatTheRulesLookAt) {
  auto u = std::get<Url>(parse_url("https://a:b@h.example/p?q=1#frag"));
  EXPECT_EQ(u.user, "a");
  EXPECT_EQ(u.password, "b");
  EXPECT_EQ(u.query, "q=1");
  EXPECT_EQ(u.fragment, "frag");
  auto plain = std::get<Url>(parse_url("https://h.example/p"));
  // Absent is nullopt rather than an empty string, so text() adds no bare "?" or "#".
  EXPECT_EQ(plain.query, std::nullopt);
  EXPECT_EQ(plain.fragment, std::nullopt);
}

TEST(Url, RefusesWhatIsNoAddress) {
  for (const char* t : {"", "no scheme", "https://", "https://exa mple.org/", "/relative/only"})
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_url(t))) << t;
}

TEST(Url, ResolvesALocationAgainstItsRequest) {
  // "/c" replaces the whole path and "c" only the last segment, b. The third address changes the
  // host, so the host of a resolved address must be looked at anew.
  auto base = std::get<Url>(parse_url("https://h.example/a/b"));
  EXPECT_EQ(std::get<Url>(resolve_url(base, "/c")).text(), "https://h.example/c");
  EXPECT_EQ(std::get<Url>(resolve_url(base, "c")).text(), "https://h.example/a/c");
  EXPECT_EQ(std::get<Url>(resolve_url(base, "https://other.example/x")).text(), "https://other.example/x");
}

// The check is stricter than parse_url: a written ":443" is refused although parsing would drop
// it, and so is a user name. The suffix case shows that a known host at the start of a longer one
// is no match, while a missing path is accepted.
TEST(PermittedAddress, NamesHttpsOnAKnownHostExactly) {
  const auto& h = maker_hosts();
  EXPECT_TRUE(is_permitted_address("https://" + h.report + "/v1/events"));
  EXPECT_TRUE(is_permitted_address("https://" + h.feedback));
  EXPECT_TRUE(is_permitted_address("https://" + h.asset_hosts[1] + "?x"));
  EXPECT_FALSE(is_permitted_address("https://" + h.report + ":443/x"));
  EXPECT_FALSE(is_permitted_address("http://" + h.report));
  EXPECT_FALSE(is_permitted_address("https://user@" + h.report + "/"));
  EXPECT_FALSE(is_permitted_address("https://" + h.report + ".evil.example/"));
  EXPECT_FALSE(is_permitted_address("https://elsewhere.example/"));
}

}  // namespace
}  // namespace vorlandine::net
