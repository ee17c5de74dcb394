/*
 * Tests the rules of the update code that need no network or clock: track addresses, version
 * forms, permitted hosts, redirects, configuration, version order and the JSON of a state. Most
 * tests run a table of inputs through one function and stream the input into the failure message,
 * so a failing row names itself. The host names and endpoint templates below are shared, and the
 * expected values depend on them.
 */
#include "updates/tracks.hpp"

#include <gtest/gtest.h>

#include "updates/semver.hpp"
#include "updates/state.hpp"

namespace vorlandine::updates {
namespace {

// The update rules read the first four initialisers: update host, release site, release path
// prefix and the pair of asset hosts. "rep.example" belongs to the record too but must be refused
// for update traffic, which the fence test checks.
const net::NetHosts kHosts{"u.example", "r.example", "/org/repo/releases/", {"a1.example", "a2.example"},
                           "rep.example", "fb.example", "https://go.example"};

// std::get throws if the text does not parse, so a mistyped address fails the test instead of
// passing as one that was refused.
net::Url url(const std::string& s) { return std::get<net::Url>(net::parse_url(s)); }

const std::vector<std::string> kEndpoints{"https://u.example/v1/{{target}}/{{arch}}/{{current_version}}",
                                          "https://r.example/org/repo/releases/latest/download/latest.json"};

TEST(UpdateTracks, EachTrackHasItsManifestAddresses) {
  // Stable keeps the second endpoint; beta and alpha below drop it and gain a path segment.
  EXPECT_EQ(endpoints_for_track(kEndpoints, UpdateTrack::stable, "1.0.4"),
            (std::vector<std::string>{"https://u.example/v1/{{target}}/{{arch}}/1.0.4", kEndpoints[1]}));
  EXPECT_EQ(endpoints_for_track(kEndpoints, UpdateTrack::beta, "1.0.4"),
            (std::vector<std::string>{"https://u.example/v1/beta/{{target}}/{{arch}}/1.0.4"}));
  EXPECT_EQ(endpoints_for_track(kEndpoints, UpdateTrack::alpha, "1.0.4"),
            (std::vector<std::string>{"https://u.example/v1/alpha/{{target}}/{{arch}}/1.0.4"}));
  // Only the first "/v1/" changes; the version goes into the first template only.
  EXPECT_EQ(endpoints_for_track({"https://u.example/v1/{{target}}/v1/x"}, UpdateTrack::beta, "1.0.4"),
            (std::vector<std::string>{"https://u.example/v1/beta/{{target}}/v1/x"}));
  // Stable accepts a first template without "/v1/{{target}}/", which the other tracks require.
  EXPECT_EQ(endpoints_for_track({"https://u.example/v1/x", "https://b/{{current_version}}"}, UpdateTrack::stable, "2.0.0"),
            (std::vector<std::string>{"https://u.example/v1/x", "https://b/{{current_version}}"}));
  EXPECT_EQ(endpoints_for_track({"https://u.example/v2/{{target}}/x"}, UpdateTrack::beta, "1.0.4"), std::nullopt);
  EXPECT_EQ(endpoints_for_track({"https://u.example/v2/{{target}}/x"}, UpdateTrack::alpha, "1.0.4"), std::nullopt);
  // An empty list gives nullopt for each track, before the first element is touched.
  for (auto t : {UpdateTrack::stable, UpdateTrack::beta, UpdateTrack::alpha})
    EXPECT_EQ(endpoints_for_track({}, t, "1.0.4"), std::nullopt);
}

TEST(UpdateTracks, ReleaseVersionsHaveTheirForm) {
  // "01.0.4" passes here though parse_semver refuses leading zeros, so a version accepted by one
  // check is not sure to pass the other. Six digits is the limit: 999999 passes and 1234567 does
  // not.
  for (const char* v : {"1.0.4", "1.0.4-beta.2", "01.0.4", "999999.0.0"}) EXPECT_TRUE(is_release_version(v)) << v;
  for (const char* v : {"1.0", "1.0.4.1", "1.0.4-alpha.1", "1.0.4-beta", "1.0.4-beta.x", "1.0.1234567",
                        "1.0.4-beta.1234567", "", "a.b.c", "1..4"})
    EXPECT_FALSE(is_release_version(v)) << v;
}

TEST(UpdateTracks, UpdateTrafficIsFencedToItsHosts) {
  // An explicit :443 equals the default port. The query strings are on an asset host and the
  // release site; the same on the update host is refused below.
  for (const char* ok : {"https://u.example/v1/x", "https://u.example:443/v1/x", "https://a1.example/anything?x=1",
                         "https://a2.example/", "https://r.example/org/repo/releases/latest.json?x=1"})
    EXPECT_TRUE(is_permitted_update_address(url(ok), kHosts)) << ok;
  // The address with plain "../.." is refused only because parse_url resolves it to /org/other/x,
  // outside the prefix. The permission check itself looks for encoded steps, which the last
  // address covers in both letter cases.
  for (const char* no : {"http://u.example/v1/x", "https://u.example:8443/v1/x", "https://a:b@u.example/v1/x",
                         "https://u.example/v1/x#f", "https://u.example/v1/x?q", "https://u.example/v2/x",
                         "https://r.example/other/", "https://127.0.0.1/v1/x", "https://rep.example/v1/x",
                         "https://r.example/org/repo/releases/../../other/x",
                         "https://r.example/org/repo/releases/%2e%2e/%2E%2E/other/x"})
    EXPECT_FALSE(is_permitted_update_address(url(no), kHosts)) << no;
}

TEST(UpdateTracks, RedirectsAreFollowedFourTimesAndNeverToOrFromTheUpdateHost) {
  // Both addresses are permitted and neither is the update host, so in the first two checks only
  // the length of the chain decides.
  const auto site = url("https://r.example/org/repo/releases/x");
  const auto asset = url("https://a1.example/file");
  auto visited = [&](int n) { return std::vector<net::Url>(static_cast<std::size_t>(n), site); };
  EXPECT_EQ(update_redirect_policy({asset, visited(4)}, kHosts), std::nullopt);  // the fourth redirect
  EXPECT_EQ(update_redirect_policy({asset, visited(5)}, kHosts), std::string(kRedirectRefused));
  // The asset address is fine by itself; the refusal comes from where the chain began.
  EXPECT_EQ(update_redirect_policy({asset, {url("https://u.example/v1/x")}}, kHosts), std::string(kRedirectRefused));
  // The opposite direction: a permitted start that is sent on to the update host.
  EXPECT_EQ(update_redirect_policy({url("https://u.example/v1/y"), visited(1)}, kHosts), std::string(kRedirectRefused));
  EXPECT_EQ(update_redirect_policy({url("https://elsewhere.example/"), visited(1)}, kHosts),
            std::string(kRedirectRefused));
}

TEST(UpdateTracks, ACopyIsConfiguredByAPublicKeyThatIsThere) {
  EXPECT_TRUE(updater_is_configured(Json::parse(R"({"updater":{"pubkey":"abc"}})")));
  // The raw strings leave the escapes to the JSON parser, so the last case reaches the check as
  // real UTF-8, a two-byte and a three-byte space, and exercises the decoder beyond ASCII.
  for (const char* no : {R"({})", R"({"updater":{}})", R"({"updater":{"pubkey":" \n "}})", R"({"updater":{"pubkey":5}})",
                         R"({"updater":{"pubkey":"\u00a0\u2003"}})"})
    EXPECT_FALSE(updater_is_configured(Json::parse(no))) << no;
}

TEST(UpdateTracks, TracksAreWrittenInOrder) {
  Json j = Json::object();
  serialize_update_track(j, "tracks", {UpdateTrack::stable, UpdateTrack::beta, UpdateTrack::alpha});
  // Compares the dumped text, so the spelling of each track and the order of the list both count.
  EXPECT_EQ(j.dump(), R"({"tracks":["stable","beta","alpha"]})");
}

TEST(Semver, OrdersBySemanticVersioningThenBuild) {
  auto v = [](const char* s) { return std::get<Semver>(parse_semver(s)); };
  // Each entry must rank below the one after it, so a new one has to go in at its exact place.
  // Notable pairs are alpha before alpha.1 (the shorter list is lower), alpha.1 before alpha.beta
  // (numbers are below words) and beta.2 before beta.11 (compared as numbers, not text).
  const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                             "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.0+build.1", "1.0.1", "1.1.0", "2.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    // Checked both ways round, since a comparison that called two neighbours equal would pass the
    // second check alone.
    EXPECT_TRUE(newer_than_running(v(ascending[i]), v(ascending[i + 1]))) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_FALSE(newer_than_running(v(ascending[i + 1]), v(ascending[i])));
  }
  EXPECT_FALSE(newer_than_running(v("1.0.4"), v("1.0.4")));
  // "1.0.0-" and "1.0.0+" fail on an empty identifier, "1.0.0-01" on a leading zero, and "v1.0.0"
  // because "v1" is not a number.
  for (const char* bad : {"1.0", "01.0.0", "1.0.0-", "1.0.0-01", "v1.0.0", "1.0.0+", ""})
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_semver(bad))) << bad;
}

TEST(UpdateState, IsWrittenWithItsKindFirstAndEveryKey) {
  using K = UpdateState::Kind;
  // The expected text fixes the key order as well as the values. -1000 shows that a publication
  // time before 1970 keeps its sign, and the paired cases cover optional fields both empty and
  // filled.
  struct Case {
    UpdateState s;
    const char* json;
  } cases[] = {
      {UpdateState{}, R"({"kind":"idle"})"},
      {UpdateState::of(K::unconfigured), R"({"kind":"unconfigured"})"},
      {UpdateState::up_to_date(5), R"({"kind":"upToDate","checkedAt":5})"},
      {UpdateState::downloading("1.0.5", 7, std::nullopt),
       R"({"kind":"downloading","version":"1.0.5","received":7,"total":null})"},
      {UpdateState::downloading("1.0.5", 7, 9), R"({"kind":"downloading","version":"1.0.5","received":7,"total":9})"},
      {UpdateState::ready("1.0.5", std::nullopt, std::nullopt),
       R"({"kind":"ready","version":"1.0.5","notes":null,"publishedAt":null})"},
      {UpdateState::ready("1.0.5", "n", -1000), R"({"kind":"ready","version":"1.0.5","notes":"n","publishedAt":-1000})"},
      {UpdateState::installing("1.0.5"), R"({"kind":"installing","version":"1.0.5"})"},
      {UpdateState::failed(FailureReason::noKey, "m", 3),
       R"({"kind":"failed","reason":"noKey","message":"m","checkedAt":3})"},
      {UpdateState::of(K::unavailable), R"({"kind":"unavailable"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_json(c.s).dump(), c.json);
}

}  // namespace
}  // namespace vorlandine::updates
