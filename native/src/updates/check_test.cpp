// The update check and the archive download against the loopback HTTPS server.
#include "updates/check.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "updates/update_fixture.hpp"

namespace vorlandine::updates {
namespace {

using namespace std::chrono_literals;
using testing_support::make_tar;
using testing_support::UpdateFixture;

const std::string kManifestPath = "/v1/linux/x86_64/1.0.4";

struct UpdateCheck : UpdateFixture {
  std::string archive = make_tar({{"vorlandine", "#!/bin/sh\necho new\n", '0', 0755}});
  std::string archive_path = "/v1/files/vorlandine-1.0.5.tar";

  std::string updates_host() { return hosts().update; }
  // The update host offers 1.0.5 with a good signature.
  void offer_ready() {
    route(updates_host() + kManifestPath, manifest("1.0.5", update_url(archive_path), signature_of(archive)));
    route(updates_host() + archive_path, bytes(archive));
  }
};

TEST_F(UpdateCheck, ANewerVersionIsDownloadedVerifiedAndReady) {
  offer_ready();
  UpdateState s = check_and_download_update(*host);
  ASSERT_EQ(to_json(s).dump(), R"({"kind":"ready","version":"1.0.5","notes":"What changed","publishedAt":1772600767000})")
      << to_json(s).dump();
  auto kinds = events.kinds();
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds.front(), "checking");
  EXPECT_EQ(kinds[1], "downloading");
  EXPECT_EQ(kinds.back(), "ready");
  EXPECT_LE(std::count(kinds.begin(), kinds.end(), "downloading"), 2);
  {
    std::lock_guard l(host->record.lock);
    ASSERT_TRUE(host->record.pending);
    EXPECT_EQ(host->record.pending->archive->view(), archive);
    EXPECT_EQ(host->record.pending->update.timeout, 900'000ms);
    EXPECT_FALSE(host->record.busy);
    EXPECT_TRUE(host->record.last_check);
  }
  // What went out: the system's version, an empty user agent, no key, on both requests.
  auto reqs = requests();
  ASSERT_EQ(reqs.size(), 2u);
  for (const auto& r : reqs) {
    EXPECT_EQ(r.headers.find("Vorlandine-OS")->second, "6.1.0");
    EXPECT_EQ(r.headers.count("User-Agent") ? r.headers.find("User-Agent")->second : "", "");
    EXPECT_EQ(r.headers.count("Vorlandine-Track-Key"), 0u);
  }
  // A check over a ready update asks nothing and answers it.
  EXPECT_EQ(check_and_download_update(*host).kind, UpdateState::Kind::ready);
  EXPECT_EQ(requests().size(), 2u);
}

TEST_F(UpdateCheck, TheLegacySignatureVerifiesToo) {
  route(updates_host() + kManifestPath, manifest("1.0.5", update_url(archive_path), signature_of(archive, true)));
  route(updates_host() + archive_path, bytes(archive));
  EXPECT_EQ(check_and_download_update(*host).kind, UpdateState::Kind::ready);
}

TEST_F(UpdateCheck, NothingNewerIsUpToDate) {
  struct Case {
    const char* name;
    Handler update_host;
    Handler release_site;
  } cases[] = {
      {"the same version", manifest("1.0.4", update_url(archive_path), "x"), nullptr},
      {"an older version", manifest("1.0.3", update_url(archive_path), "x"), nullptr},
      {"no content", [](const httplib::Request&, httplib::Response& res) { res.status = 204; }, nullptr},
      {"the update host fails, the release site has nothing",
       [](const httplib::Request&, httplib::Response& res) { res.status = 500; },
       [](const httplib::Request&, httplib::Response& res) { res.status = 204; }},
  };
  for (auto& c : cases) {
    host = make_host();
    route(updates_host() + kManifestPath, c.update_host);
    route(hosts().release_site + hosts().release_path_prefix + "latest/download/latest.json",
          c.release_site ? c.release_site : Handler([](const httplib::Request&, httplib::Response& r) { r.status = 500; }));
    auto s = check_and_download_update(*host);
    EXPECT_EQ(s.kind, UpdateState::Kind::upToDate) << c.name << ": " << to_json(s).dump();
    EXPECT_GT(s.checked_at, 0u);
  }
}

TEST_F(UpdateCheck, ABadArchiveIsNeverKept) {
  std::string flipped = archive;
  flipped[600] ^= 1;
  vorlandine::testing::MinisignSigner stranger;
  struct Case {
    const char* name;
    std::string served, signature;
    FailureReason reason;
    std::string message;  // empty: any
  } cases[] = {
      {"a flipped byte", flipped, signature_of(archive), FailureReason::signature, ""},
      {"another key", archive, encode_base64(stranger.sign(archive)), FailureReason::signature,
       "the signature was made with another key"},
      {"a signature that is not base64", archive, "%%%", FailureReason::signature, ""},
      {"a signature that is not text", archive, encode_base64("\xff\xfe\x01"), FailureReason::signature,
       "invalid signing data"},
  };
  for (auto& c : cases) {
    host = make_host();
    route(updates_host() + kManifestPath, manifest("1.0.5", update_url(archive_path), c.signature));
    route(updates_host() + archive_path, bytes(c.served));
    auto s = check_and_download_update(*host);
    EXPECT_EQ(s.kind, UpdateState::Kind::failed) << c.name;
    EXPECT_EQ(s.reason, c.reason) << c.name;
    if (!c.message.empty()) {
      EXPECT_EQ(s.message, c.message) << c.name;
    }
    std::lock_guard l(host->record.lock);
    EXPECT_FALSE(host->record.pending) << c.name;
  }
  auto kinds = events.kinds();
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "ready"), 0);
}

TEST_F(UpdateCheck, TheArchiveLimitHoldsOnTheAnnouncement) {
  // Announces `length`, sends 1 KiB and closes: exactly the limit goes on to read the body
  // (which then breaks off); one byte more is refused before any of it.
  std::atomic<int> provided{0};
  auto announce = [&](std::uint64_t length) {
    return [&provided, length](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(length, "application/octet-stream", [&provided](size_t, size_t, httplib::DataSink& sink) {
        ++provided;
        std::string k(1024, 'z');
        sink.write(k.data(), k.size());
        return false;
      });
    };
  };
  route(updates_host() + kManifestPath, manifest("1.0.5", update_url(archive_path), signature_of(archive)));

  route(updates_host() + archive_path, announce(536'870'913));
  auto over = check_and_download_update(*host);
  EXPECT_EQ(over.kind, UpdateState::Kind::failed);
  EXPECT_EQ(over.reason, FailureReason::other);
  EXPECT_EQ(over.message, "the update archive exceeds its size limit");
  for (const auto& s : events.states())
    if (s["kind"] == "downloading") {
      EXPECT_EQ(s["received"], 0) << "a body byte was taken";
    }

  host = make_host();
  host->limits.progress_interval = std::chrono::milliseconds(0);  // every chunk is told
  route(updates_host() + archive_path, announce(536'870'912));
  auto exact = check_and_download_update(*host);
  EXPECT_EQ(exact.kind, UpdateState::Kind::failed);
  EXPECT_EQ(exact.reason, FailureReason::offline) << exact.message;  // the body broke off after 1 KiB
  bool saw_total = false;
  for (const auto& s : events.states())
    if (s["kind"] == "downloading" && s["total"] == 536'870'912) {
      saw_total = true;
    }
  EXPECT_TRUE(saw_total);
  std::printf("[figure] archive limit: 536870912 announced accepted, 536870913 refused before the body\n");
}

TEST_F(UpdateCheck, TheLimitHoldsOnBytesWithoutAnAnnouncement) {
  host->limits.archive_size = archive.size();
  route(updates_host() + kManifestPath, manifest("1.0.5", update_url(archive_path), signature_of(archive)));
  auto chunked = [](std::string body) {
    return [body](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [body, sent = false](size_t, httplib::DataSink& sink) mutable {
        if (sent) {
          sink.done();
          return true;
        }
        sent = true;
        sink.write(body.data(), body.size());
        return true;
      });
    };
  };
  route(updates_host() + archive_path, chunked(archive));
  EXPECT_EQ(check_and_download_update(*host).kind, UpdateState::Kind::ready);

  host = make_host();
  host->limits.archive_size = archive.size();
  route(updates_host() + archive_path, chunked(archive + "!"));
  auto s = check_and_download_update(*host);
  EXPECT_EQ(s.kind, UpdateState::Kind::failed);
  EXPECT_EQ(s.message, "the update archive exceeds its size limit");
}

TEST_F(UpdateCheck, ATrickledBodyReportsProgressAboutFourTimesASecond) {
  // 2 s of body in 40 pieces, no announced length.
  std::string big = make_tar({{"vorlandine", std::string(40 * 1000, 'p'), '0', 0755}});
  route(updates_host() + kManifestPath, manifest("1.0.5", update_url(archive_path), signature_of(big)));
  route(updates_host() + archive_path, [big](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [big, at = std::size_t(0)](size_t, httplib::DataSink& sink) mutable {
      if (at >= big.size()) {
        sink.done();
        return true;
      }
      std::size_t n = std::min<std::size_t>(big.size() / 40 + 1, big.size() - at);
      std::this_thread::sleep_for(50ms);
      sink.write(big.data() + at, n);
      at += n;
      return true;
    });
  });
  ASSERT_EQ(check_and_download_update(*host).kind, UpdateState::Kind::ready);
  auto states = events.states();
  auto times = events.times();
  std::vector<std::size_t> progress;
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i]["kind"] == "downloading" && states[i]["received"] != 0) {
      progress.push_back(i);
    }
  ASSERT_GE(progress.size(), 4u);
  EXPECT_LE(progress.size(), 12u);
  std::uint64_t last = 0;
  for (std::size_t k = 0; k < progress.size(); ++k) {
    const Json& s = states[progress[k]];
    EXPECT_EQ(s["total"], nullptr);
    EXPECT_GT(s["received"].get<std::uint64_t>(), last);
    last = s["received"];
    if (k > 0) {
      EXPECT_GE(times[progress[k]] - times[progress[k - 1]], 240ms);
    }
  }
  std::printf("[figure] progress stores over a 2 s trickle: %zu\n", progress.size());
}

TEST_F(UpdateCheck, AStalledBodyTimesOut) {
  host->limits.download_timeout = 1000ms;
  route(updates_host() + kManifestPath, manifest("1.0.5", update_url(archive_path), signature_of(archive)));
  route(updates_host() + archive_path, [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [n = 0](size_t, httplib::DataSink& sink) mutable {
      if (n++ == 0) {
        sink.write("abc", 3);
        return true;
      }
      std::this_thread::sleep_for(3s);
      sink.done();
      return true;
    });
  });
  auto start = std::chrono::steady_clock::now();
  auto s = check_and_download_update(*host);
  EXPECT_EQ(s.kind, UpdateState::Kind::failed);
  EXPECT_EQ(s.reason, FailureReason::offline);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2900ms);
}

// A byte now and then keeps a transfer alive; the window's share of bytes ends it all the same.
TEST_F(UpdateCheck, ADrippedDownloadEndsAsOfflineWithinTheStallLimit) {
  host->limits.stall_window = 600ms;
  route(updates_host() + kManifestPath, manifest("1.0.5", update_url(archive_path), signature_of(archive)));
  route(updates_host() + archive_path, [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [n = 0](size_t, httplib::DataSink& sink) mutable {
      if (n++ > 100) {
        sink.done();
        return true;
      }
      std::this_thread::sleep_for(100ms);
      sink.write("a", 1);
      return true;
    });
  });
  auto start = std::chrono::steady_clock::now();
  auto s = check_and_download_update(*host);
  EXPECT_EQ(s.kind, UpdateState::Kind::failed);
  EXPECT_EQ(s.reason, FailureReason::offline);
  EXPECT_EQ(s.message, "the update download stalled");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "well before the drip ends at 10 s";
}

TEST_F(UpdateCheck, RedirectsAreFollowedOnlyInsideThePermittedHosts) {
  const std::string site_manifest = hosts().release_site + hosts().release_path_prefix + "latest/download/latest.json";
  const std::string site_archive = hosts().release_path_prefix + "download/v1.0.5/vorlandine.tar";
  struct Case {
    const char* name;
    std::string location;
    UpdateState::Kind kind;
    FailureReason reason;
  } cases[] = {
      {"to an asset host", asset_url("/files/vorlandine.tar"), UpdateState::Kind::ready, FailureReason::other},
      {"to another host", "https://elsewhere.test/vorlandine.tar", UpdateState::Kind::failed, FailureReason::offline},
      {"to the update host", update_url(archive_path), UpdateState::Kind::failed, FailureReason::offline},
      {"to plain http", "http://" + hosts().asset_hosts[0] + "/files/vorlandine.tar", UpdateState::Kind::failed,
       FailureReason::offline},
  };
  for (auto& c : cases) {
    host = make_host();
    route(updates_host() + kManifestPath, [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    route(site_manifest, manifest("1.0.5", "https://" + hosts().release_site + site_archive, signature_of(archive)));
    route(hosts().release_site + site_archive, redirect(c.location));
    route(hosts().asset_hosts[0] + "/files/vorlandine.tar", bytes(archive));
    route("elsewhere.test/vorlandine.tar", bytes(archive));
    route(updates_host() + archive_path, bytes(archive));
    auto s = check_and_download_update(*host);
    EXPECT_EQ(s.kind, c.kind) << c.name << ": " << to_json(s).dump();
    if (c.kind == UpdateState::Kind::failed) {
      EXPECT_EQ(s.reason, c.reason) << c.name;
    }
  }
}

TEST_F(UpdateCheck, AManifestRedirectFromTheUpdateHostFailsWhereverItLeads) {
  route(updates_host() + kManifestPath, redirect(asset_url("/m.json")));
  route(hosts().asset_hosts[0] + "/m.json", manifest("1.0.5", asset_url("/a.tar"), signature_of(archive)));
  route(hosts().release_site + hosts().release_path_prefix + "latest/download/latest.json",
        [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
  auto s = check_and_download_update(*host);
  EXPECT_EQ(s.kind, UpdateState::Kind::failed);
  // The release site answered last; the update host's redirect was never followed.
  for (const auto& r : requests()) EXPECT_NE(r.path, "/m.json");
}

TEST_F(UpdateCheck, AnArchiveMustBelongToItsEndpoint) {
  const std::string site_manifest = hosts().release_site + hosts().release_path_prefix + "latest/download/latest.json";
  // Found at the update host, lying on an asset host; then the release site offers one on the update host.
  route(updates_host() + kManifestPath, manifest("1.0.5", asset_url("/a.tar"), signature_of(archive)));
  route(site_manifest, manifest("1.0.5", update_url(archive_path), signature_of(archive)));
  auto s = check_and_download_update(*host);
  EXPECT_EQ(s.kind, UpdateState::Kind::failed);
  EXPECT_EQ(s.reason, FailureReason::other);
  EXPECT_EQ(s.message, "The archive does not belong to its update endpoint");
  for (const auto& r : requests()) EXPECT_TRUE(r.path != "/a.tar" && r.path != archive_path) << r.path;
}

TEST_F(UpdateCheck, TheAlphaTrackNeedsItsKeyAndSendsItOnlyThere) {
  // Without a key: "checking", then "failed" with noKey, and no request at all.
  write_settings({{"updateTrack", "alpha"}});
  auto s = check_and_download_update(*host);
  EXPECT_EQ(to_json(s)["reason"], "noKey");
  EXPECT_EQ(s.message, "Alpha needs a key, and this copy has none");
  EXPECT_EQ(events.kinds(), (std::vector<std::string>{"checking", "failed"}));
  EXPECT_TRUE(requests().empty());

  // With one: the alpha address, the key header, and no redirect followed.
  const std::string key(43, 'k');
  write_settings({{"updateTrack", "alpha"}, {"updateTrackKey", key}});
  host = make_host();
  route(updates_host() + "/v1/alpha/linux/x86_64/1.0.4",
        manifest("1.0.5-alpha.1", update_url(archive_path), signature_of(archive)));
  route(updates_host() + archive_path, redirect(update_url("/v1/files/elsewhere.tar")));
  route(updates_host() + "/v1/files/elsewhere.tar", bytes(archive));
  s = check_and_download_update(*host);
  EXPECT_EQ(s.kind, UpdateState::Kind::failed);
  EXPECT_EQ(s.reason, FailureReason::other);
  EXPECT_EQ(s.message, "the update archive did not answer");
  auto reqs = requests();
  ASSERT_EQ(reqs.size(), 2u);
  for (const auto& r : reqs) EXPECT_EQ(r.headers.find("Vorlandine-Track-Key")->second, key);

  // A stored key is never sent on the other tracks.
  for (const char* track : {"stable", "beta"}) {
    write_settings({{"updateTrack", track}, {"updateTrackKey", key}});
    host = make_host();
    std::size_t before = requests().size();
    (void)check_and_download_update(*host);
    auto after = requests();
    ASSERT_GT(after.size(), before) << track;
    for (std::size_t i = before; i < after.size(); ++i)
      EXPECT_EQ(after[i].headers.count("Vorlandine-Track-Key"), 0u) << track;
  }
}

TEST_F(UpdateCheck, TheBetaTrackAsksTheUpdateHostAlone) {
  write_settings({{"updateTrack", "beta"}});
  route(updates_host() + "/v1/beta/linux/x86_64/1.0.4", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  auto s = check_and_download_update(*host);
  EXPECT_EQ(s.kind, UpdateState::Kind::failed);
  EXPECT_EQ(requests().size(), 1u);
}

TEST_F(UpdateCheck, OfflineAndStatusFailuresAreTold) {
  host->client = std::make_shared<net::Client>(vorlandine::testing::unreachable_client());
  auto s = check_and_download_update(*host);
  EXPECT_EQ(s.kind, UpdateState::Kind::failed);
  EXPECT_EQ(s.reason, FailureReason::offline);

  for (int status : {404, 304}) {
    host = make_host();
    route(updates_host() + kManifestPath, manifest("1.0.5", update_url(archive_path), signature_of(archive)));
    route(updates_host() + archive_path, [status](const httplib::Request&, httplib::Response& res) { res.status = status; });
    s = check_and_download_update(*host);
    EXPECT_EQ(s.reason, FailureReason::other) << status;
    EXPECT_EQ(s.message, "the update archive did not answer") << status;
  }
}

TEST_F(UpdateCheck, TheConfigurationDecidesBeforeAnyRequest) {
  struct Case {
    const char* name;
    Json plugins;
    std::string version;
    const char* kind;
    const char* message;
  } cases[] = {
      {"no key", Json::object(), "1.0.4", "unconfigured", ""},
      {"no endpoints", Json{{"updater", {{"pubkey", "k"}}}}, "1.0.4", "failed", "No update endpoints"},
      {"endpoints not texts", Json{{"updater", {{"pubkey", "k"}, {"endpoints", Json::array({1})}}}}, "1.0.4", "failed",
       "No update endpoints"},
      {"an endpoint not permitted",
       Json{{"updater", {{"pubkey", "k"}, {"endpoints", Json::array({"https://elsewhere.test/v1/x"})}}}}, "1.0.4",
       "failed", "The update endpoint is not permitted"},
      {"a running version that does not parse", Json{}, "1.0", "failed", ""},
  };
  for (auto& c : cases) {
    host = make_host();
    if (!c.plugins.is_null()) host->plugins = c.plugins;
    host->version = c.version;
    auto s = to_json(check_and_download_update(*host));
    EXPECT_EQ(s["kind"], c.kind) << c.name;
    if (*c.message) {
      EXPECT_EQ(s["message"], c.message) << c.name;
    }
  }
  host = make_host();
  host->package_family_name = [] { return std::optional<std::string>("Kestry.Vorlandine_x"); };
  EXPECT_EQ(check_and_download_update(*host).kind, UpdateState::Kind::unavailable);
  EXPECT_TRUE(requests().empty());
}

TEST_F(UpdateCheck, ACheckUnderWayIsNotStartedTwice) {
  std::promise<void> release;
  auto released = release.get_future().share();
  route(updates_host() + kManifestPath, [released](const httplib::Request&, httplib::Response& res) {
    released.wait();
    res.status = 204;
  });
  auto first = std::async(std::launch::async, [&] { return check_and_download_update(*host); });
  ASSERT_TRUE(events.wait_for_kind("checking"));
  const auto before = events.kinds().size();
  EXPECT_EQ(check_and_download_update(*host).kind, UpdateState::Kind::checking);
  EXPECT_EQ(events.kinds().size(), before);  // no event for the second
  release.set_value();
  EXPECT_EQ(first.get().kind, UpdateState::Kind::upToDate);
}

TEST_F(UpdateCheck, ATrackChangedDuringACheckIsAskedAgain) {
  std::promise<void> release;
  auto released = release.get_future().share();
  route(updates_host() + kManifestPath, [released](const httplib::Request&, httplib::Response& res) {
    released.wait();
    res.status = 204;
  });
  route(updates_host() + "/v1/beta/linux/x86_64/1.0.4", manifest("1.0.5-beta.1", update_url(archive_path), signature_of(archive)));
  route(updates_host() + archive_path, bytes(archive));
  auto run = std::async(std::launch::async, [&] { return check_and_download_update(*host); });
  ASSERT_TRUE(events.wait_for_kind("checking"));
  write_settings({{"updateTrack", "beta"}});
  release.set_value();
  auto s = run.get();
  EXPECT_EQ(s.kind, UpdateState::Kind::ready);
  EXPECT_EQ(s.version, "1.0.5-beta.1");
  auto kinds = events.kinds();
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "checking"), 1);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "upToDate"), 0);
}

}  // namespace
}  // namespace vorlandine::updates
