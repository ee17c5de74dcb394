/*
 * Drives Client::send against a loopback HTTPS server whose routes each misbehave, or behave, in
 * one way. SetUp registers the routes and then starts the server, so each test has a fresh one.
 * The handlers store what they received in the fixture, and the tests compare it with what was
 * asked. The other tests look at the Outcome: a Response even for a redirect, or a Failure whose
 * kind names the cause.
 */
#include "network/http.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "tests/loopback_https.hpp"

namespace vorlandine::net {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackHttps;

std::string host_url(std::string_view path) { return "https://" + testing::loopback_hosts().update + std::string(path); }

struct HttpTest : ::testing::Test {
  LoopbackHttps server;
  // Guards seen and seen_body, which the handlers write on the server's side while the test reads
  // them on its own thread.
  std::mutex m;
  httplib::Headers seen;  // the last request's headers
  std::string seen_body;

  void SetUp() override {
    auto& s = server.http();
    s.Get("/ok", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m);
      seen = req.headers;
      res.set_content("hello", "text/plain");
    });
    s.Post("/post", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m);
      seen = req.headers;
      seen_body = req.body;
      res.status = 202;
    });
    s.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "https://elsewhere.test/there");
    });
    // Announces 512 MiB and sends 1 KiB before it closes.
    s.Get("/lies", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(512ull << 20, "application/octet-stream",
                               [](size_t, size_t, httplib::DataSink& sink) {
                                 std::string k(1024, 'x');
                                 sink.write(k.data(), k.size());
                                 // Returning false breaks off the answer, far short of the
                                 // announced 536870912 bytes.
                                 return false;
                               });
    });
    // Chunked, no length: 10 chunks of 100 bytes.
    s.Get("/chunks", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [n = 0](size_t, httplib::DataSink& sink) mutable {
        // The counter lives in the mutable lambda: calls 0 to 9 each write 100 bytes, and the
        // eleventh ends the body at 1000.
        if (n++ == 10) {
          sink.done();
          return true;
        }
        std::string k(100, 'y');
        sink.write(k.data(), k.size());
        return true;
      });
    });
    // A few bytes, then nothing for 3 s.
    s.Get("/stall", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [n = 0](size_t, httplib::DataSink& sink) mutable {
        if (n++ == 0) {
          sink.write("abc", 3);
          return true;
        }
        // Longer than the time limits the stall test sets, so the client has to give up first.
        std::this_thread::sleep_for(3s);
        sink.done();
        return true;
      });
    });
    server.start();
  }
};

TEST_F(HttpTest, SendsOnlyTheHeadersItIsGivenAndAnswersTheBody) {
  Request r;
  r.url = host_url("/ok");
  r.headers = {{"Vorlandine-OS", "6.1.0"}, {"User-Agent", ""}};
  auto out = server.client().send(r);
  // The streamed std::get runs only when the assertion fails, which is when out holds a Failure.
  ASSERT_TRUE(std::holds_alternative<Response>(out)) << std::get<Failure>(out).message;
  const auto& res = std::get<Response>(out);
  EXPECT_EQ(res.head.status, 200);
  EXPECT_EQ(res.body, "hello");
  EXPECT_EQ(res.head.content_length, 5u);
  // Asked for in lower case to show that the lookup ignores case.
  EXPECT_EQ(res.head.header("content-type"), "text/plain");
  std::lock_guard l(m);
  EXPECT_EQ(seen.find("Vorlandine-OS")->second, "6.1.0");
  // Sent as "User-Agent:" with nothing after it, which the loopback server reads as absent.
  EXPECT_EQ(seen.count("User-Agent") ? seen.find("User-Agent")->second : "", "");
  // curl adds an Accept header by itself unless told not to.
  EXPECT_EQ(seen.count("Accept"), 0u);
}

TEST_F(HttpTest, PostsItsBodyWithNoTypeOfItsOwn) {
  Request r;
  r.method = "POST";
  r.url = host_url("/post");
  r.body = R"({"a":1})";
  r.headers = {{"Content-Type", "application/json"}};
  auto out = server.client().send(r);
  ASSERT_TRUE(std::holds_alternative<Response>(out)) << std::get<Failure>(out).message;
  EXPECT_EQ(std::get<Response>(out).head.status, 202);
  std::lock_guard l(m);
  EXPECT_EQ(seen_body, R"({"a":1})");
  EXPECT_EQ(seen.find("Content-Type")->second, "application/json");
  EXPECT_EQ(seen.count("Expect"), 0u);
}

TEST_F(HttpTest, ARedirectComesBackUnfollowed) {
  Request r;
  r.url = host_url("/moved");
  auto out = server.client().send(r);
  ASSERT_TRUE(std::holds_alternative<Response>(out));
  // A 302 is a completed exchange, so it arrives as a Response; following it would have led to a
  // host this server does not serve.
  EXPECT_EQ(std::get<Response>(out).head.status, 302);
  EXPECT_EQ(std::get<Response>(out).head.location, "https://elsewhere.test/there");
}

TEST_F(HttpTest, AnAnnouncementOverTheLimitIsRefusedBeforeAnyBodyByte) {
  Request r;
  r.url = host_url("/lies");
  // One byte less than announced, so the head alone is enough to end the request.
  r.max_body = (512ull << 20) - 1;
  bool body_seen = false;
  // Accepts everything, so only the size limit can stop this transfer.
  r.sink = [&](std::string_view) -> std::optional<std::string> {
    body_seen = true;
    return std::nullopt;
  };
  auto out = server.client().send(r);
  ASSERT_TRUE(std::holds_alternative<Failure>(out));
  EXPECT_EQ(std::get<Failure>(out).kind, Failure::Kind::too_large);
  EXPECT_FALSE(body_seen);
}

TEST_F(HttpTest, AFalseAnnouncementReservesNothingAndABrokenBodyFails) {
  Request r;
  r.url = host_url("/lies");
  r.max_body = 512ull << 20;  // exactly the announcement: allowed
  std::uint64_t got = 0;
  r.on_progress = [&](std::uint64_t received, std::optional<std::uint64_t> total) {
    got = received;
    // The total is what the server claimed, not what will arrive.
    EXPECT_EQ(total, 512ull << 20);
  };
  auto out = server.client().send(r);
  ASSERT_TRUE(std::holds_alternative<Failure>(out));
  // The connection closes with most of the announced bytes outstanding, which curl reports as an
  // error of its own; no callback refused anything.
  EXPECT_EQ(std::get<Failure>(out).kind, Failure::Kind::transport);
  EXPECT_EQ(got, 1024u);
}

TEST_F(HttpTest, TheLimitHoldsAsBytesArriveWithoutAnAnnouncement) {
  struct Case {
    std::uint64_t limit;
    bool ok;
  } cases[] = {{1000, true}, {999, false}, {0, false}};
  for (const auto& c : cases) {
    Request r;
    r.url = host_url("/chunks");
    r.max_body = c.limit;
    auto out = server.client().send(r);
    if (c.ok) {
      ASSERT_TRUE(std::holds_alternative<Response>(out)) << c.limit;
      EXPECT_EQ(std::get<Response>(out).body.size(), 1000u);
      // A chunked answer carries no Content-Length, so the limit can act only on the bytes
      // received.
      EXPECT_EQ(std::get<Response>(out).head.content_length, std::nullopt);
    } else {
      ASSERT_TRUE(std::holds_alternative<Failure>(out)) << c.limit;
      EXPECT_EQ(std::get<Failure>(out).kind, Failure::Kind::too_large) << c.limit;
    }
  }
}

TEST_F(HttpTest, AStalledBodyTimesOut) {
  Request r;
  r.url = host_url("/stall");
  r.stall_timeout = 300ms;
  auto start = std::chrono::steady_clock::now();
  auto out = server.client().send(r);
  ASSERT_TRUE(std::holds_alternative<Failure>(out));
  EXPECT_EQ(std::get<Failure>(out).kind, Failure::Kind::transport);
  // Ending before the route's 3 s pause is over shows that the client gave up by itself. The bound
  // is loose because curl makes its progress calls at its own pace while idle.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2900ms);

  // Zero turns the stall check off, leaving the overall timeout to end the same wait.
  r.stall_timeout = 0ms;
  r.timeout = 500ms;
  out = server.client().send(r);
  ASSERT_TRUE(std::holds_alternative<Failure>(out));
  EXPECT_EQ(std::get<Failure>(out).kind, Failure::Kind::transport);
}

TEST_F(HttpTest, TheCancelFlagEndsTheRequest) {
  std::atomic<bool> cancel{false};
  Request r;
  r.url = host_url("/stall");
  r.cancel = &cancel;
  // Set from inside the transfer after the first bytes, so the request is certain to be under way;
  // the next callback sees the flag and stops.
  r.on_progress = [&](std::uint64_t, std::optional<std::uint64_t>) { cancel = true; };
  auto out = server.client().send(r);
  ASSERT_TRUE(std::holds_alternative<Failure>(out));
  EXPECT_EQ(std::get<Failure>(out).kind, Failure::Kind::cancelled);
}

TEST_F(HttpTest, OnlyVerifiedHttpsIsSpoken) {
  // Each case brings its own client. The plain http address is turned away before any connection,
  // hence invalid; the others fail while connecting or verifying, hence transport.
  struct Case {
    const char* name;
    Client client;
    std::string url;
    Failure::Kind kind;
  } cases[] = {
      {"plain http", server.client(), "http://" + testing::loopback_hosts().update + "/ok", Failure::Kind::invalid},
      {"an authority the system does not trust",
       testing::client_to(server.port(), {testing::loopback_hosts().update}, false), host_url("/ok"),
       Failure::Kind::transport},
      {"a certificate for another name", testing::client_to(server.port(), {"other.invalid"}, true),
       "https://other.invalid/ok", Failure::Kind::transport},
      {"nothing listening", testing::unreachable_client(), host_url("/ok"), Failure::Kind::transport},
  };
  for (auto& c : cases) {
    Request r;
    r.url = c.url;
    auto out = c.client.send(r);
    ASSERT_TRUE(std::holds_alternative<Failure>(out)) << c.name;
    EXPECT_EQ(std::get<Failure>(out).kind, c.kind) << c.name << ": " << std::get<Failure>(out).message;
  }
}

TEST_F(HttpTest, AHeaderThatWouldSplitTheRequestIsRefused) {
  Request r;
  r.url = host_url("/ok");
  // Sent as it stands, the line break would end X-Key and turn the rest into a Host header of its
  // own. send rejects it before it makes a curl handle.
  r.headers = {{"X-Key", "a\r\nHost: evil"}};
  auto out = server.client().send(r);
  ASSERT_TRUE(std::holds_alternative<Failure>(out));
  EXPECT_EQ(std::get<Failure>(out).kind, Failure::Kind::invalid);
}

}  // namespace
}  // namespace vorlandine::net
