/*
 * Tests how file paths travel from a second start to the instance already running: the pending
 * queue alone, then the message bytes, then whole hand-overs over a Unix socket. The HandOver
 * fixture gives each test its own runtime folder, queue and event recorder. Where a receiver takes
 * part, hand_over_or_continue comes first, so that this process is the running instance before
 * anything tries to reach it. The second start is this same binary run again with a filter for
 * HandOverChild.Run, and its exit code tells whether the paths were taken.
 */
#include "opens/handover.hpp"

#include "base/text.hpp"
#include "lib/test_support.hpp"
#include "platform/instance_lock.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace vorlandine::opens {
namespace {

TEST(PendingOpens, PathsCompareByComponent) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Repeated slashes, "." and a trailing slash vanish from the key. ".." stays a component of its
  // own, a backslash is part of a name, and the leading slash counts, so a relative path never
  // equals an absolute one.
  const Case cases[] = {
      {"/plays//./Act.fountain", "/plays/Act.fountain", true},
      {"/plays/Act.fountain/", "/plays/Act.fountain", true},
      {"/plays/act.fountain", "/plays/Act.fountain", false},
      {"/plays/x/../Act.fountain", "/plays/Act.fountain", false},
      {"/plays\\Act.fountain", "/plays/Act.fountain", false},
      {"plays/Act.fountain", "/plays/Act.fountain", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

TEST(PendingOpens, AFullQueueRefusesAWholeHandOverAndOnlyTheNewestStayReadable) {
  PendingOpens p;
  std::vector<std::string> batch;
  for (std::size_t i = 0; i < kMaxPendingOpens; ++i) batch.push_back("/p/" + std::to_string(i) + ".fountain");
  EXPECT_TRUE(p.add_pending_opens(batch));
  // Its key is already queued, so nothing counts as fresh and 4096 + 0 is still within the limit.
  EXPECT_TRUE(p.add_pending_opens({"/p/0.fountain"})) << "already waiting: nothing dropped";
  // One path is new and one is waiting: 4096 + 1 passes the limit, so the whole call is refused
  // before anything is made readable.
  EXPECT_FALSE(p.add_pending_opens({"/p/late.fountain", "/p/1.fountain"}));
  EXPECT_FALSE(p.is_opened_path("/p/late.fountain"));
  EXPECT_EQ(p.take().size(), kMaxPendingOpens);
  // 200 hand-overs of 1,024 paths: the readable set stays bounded, the newest readable.
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> more;
    for (int i = 0; i < 1024; ++i) more.push_back("/r/" + std::to_string(round) + "/" + std::to_string(i));
    // The take() after each round keeps this true: without it four rounds of 1,024 would fill the
    // queue and the fifth would be refused.
    ASSERT_TRUE(p.add_pending_opens(more));
    (void)p.take();
  }
  // 4096 / 1024 leaves the last four rounds, 196 to 199.
  EXPECT_EQ(p.readable_paths().size(), kMaxReadableOpens);
  EXPECT_TRUE(p.is_opened_path("/r/199/1023"));
  EXPECT_FALSE(p.is_opened_path("/r/0/0"));
}

TEST(PendingOpens, ANameThatIsNotUtf8IsReadThroughTheTextThePageWasGiven) {
  PendingOpens p;
  // The bytes 0xff and 0xfe never occur in UTF-8, so this name has a lossy form that differs from
  // its bytes.
  const std::string raw = std::string("/plays/Act \xff\xfe.fountain");
  ASSERT_TRUE(p.add_pending_opens({raw}));
  const std::string shown = text::utf8_lossy(raw);
  // If the two were equal, the lookups below would pass without touching the alias.
  ASSERT_NE(shown, raw);
  EXPECT_EQ(p.opened_path(shown), raw);
  EXPECT_EQ(p.opened_path(raw), raw);
  EXPECT_EQ(p.opened_path("/plays/Act ??.fountain"), std::nullopt);
}

TEST(PendingOpens, QueueOnceReadableForever) {
  PendingOpens p;
  // Two spellings of one key in a single batch: the first one is queued as it was written.
  p.add_pending_opens({"/a/One.fountain", "/a//One.fountain", "/b/Two.fdx"});
  p.add_pending_opens({"/a/./One.fountain"});
  EXPECT_EQ(p.take(), (std::vector<std::string>{"/a/One.fountain", "/b/Two.fdx"}));
  EXPECT_TRUE(p.take().empty());
  EXPECT_TRUE(p.is_opened_path("/a/One.fountain"));
  EXPECT_TRUE(p.is_opened_path("/b//Two.fdx"));
  EXPECT_FALSE(p.is_opened_path("/b/Three.fdx"));
  // Taken once, it can be queued again by a later hand-over.
  p.add_pending_opens({"/a/One.fountain"});
  // take() clears the queued keys along with the queue, or this path would be dropped as a
  // duplicate.
  EXPECT_EQ(p.take(), (std::vector<std::string>{"/a/One.fountain"}));
}

TEST(PendingOpens, OnlyAbsoluteArgumentsAreLaunchPaths) {
  // argv[0] is absolute too, yet it is the program's own path and is skipped. Duplicates stay in,
  // since weeding them out is left to the queue.
  const char* argv[] = {"/usr/bin/vorlandine", "/p/a.fountain", "rel.txt", "--flag", "/p/a.fountain", nullptr};
  EXPECT_EQ(collect_path_arguments(5, argv), (std::vector<std::string>{"/p/a.fountain", "/p/a.fountain"}));
}

TEST(HandOverMessage, Utf16LittleEndianEachPathEndedByAZeroUnit) {
  // The length after the tag counts payload bytes: "/a" takes 3 units with its zero, "é" takes 2,
  // so 5 units make 10 (0x0a), and 8 header bytes bring the whole to 18. The explicit size keeps
  // the embedded zeros in the string.
  EXPECT_EQ(encode_message({"/a", "é"}), std::string("VORL\x0a\0\0\0/\0a\0\0\0\xe9\0\0\0", 18));
  EXPECT_EQ(encode_message({}), std::string("VORL\0\0\0\0", 8));
  // The mask lies outside the 16-bit range and needs a surrogate pair; the second path is not
  // UTF-8 and must still come back byte for byte.
  const std::vector<std::string> paths = {"/plays/Émile 🎭.fountain", std::string("/raw/\xff\xfe\x80name"), "/x"};
  EXPECT_EQ(decode_payload(encode_payload(paths)), paths);
  struct Case {
    std::string payload;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {std::string("/\0a\0", 4), {"/a"}},                           // no final zero
      {std::string("/\0\0\0\0\0b\0\0\0", 10), {"/", "b"}},           // doubled zeros
      {std::string("/\0a\0\0\0x", 7), {"/a"}},                       // odd last byte
      {std::string("\x00\xd8\0\0", 4), {"\xef\xbf\xbd"}},            // lone high surrogate
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_payload(c.payload), c.paths);
}

// The receiver answers while the test thread is blocked in waitpid, so events arrive on another
// thread and both methods lock. seen() hands out a copy, to be compared without the lock.
struct RecordingSink : EventSink {
  std::mutex mu;
  std::vector<std::string> events;
  void emit(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mu);
    events.push_back(std::string(event) + " " + payload.dump());
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mu);
    return events;
  }
};

std::string test_identifier() { return "org.kestry.vorlandine.test" + std::to_string(::getpid()); }

// Each test holds its receiver in a local variable, so it is destroyed before the queue and the
// sink it writes to.
struct HandOver : ::testing::Test {
  vorlandine::testing::TempDir runtime;
  InstanceOptions options;
  PendingOpens pending;
  RecordingSink sink;
  int forward_calls = 0;

  void SetUp() override {
    // The child is given this same folder; with a different one it would find no running instance.
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    ::chmod(runtime.path().c_str(), 0700);
    options.identifier = test_identifier();
  }

  std::filesystem::path folder() const { return runtime.path() / options.identifier; }

  // A real second start: this test binary again, running HandOverChild.Run.
  int second_start(const std::vector<std::string>& paths, int wait_ms = 5000) {
    // One path per line, as the child reads them back, so a path holding a newline would arrive as
    // two.
    std::string joined;
    for (const auto& p : paths) joined += p + "\n";
    // The child gets these variables and no others from this process. envp points into these
    // strings, so the vector must not change once the pointers are taken.
    std::vector<std::string> env = {"VORL_CHILD=1", "VORL_CHILD_PATHS=" + joined,
                                    "VORL_CHILD_ID=" + options.identifier,
                                    "VORL_CHILD_WAIT_MS=" + std::to_string(wait_ms),
                                    "XDG_RUNTIME_DIR=" + runtime.path().string()};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The link is followed before the new image replaces the old one, so it names this test
    // binary.
    std::string exe = "/proc/self/exe", filter = "--gtest_filter=HandOverChild.Run";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    // -1 stands for a child ended by a signal; a real exit code is 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::unique_ptr<OpenReceiver> receiver(InstanceOptions o) {
    auto r = start_open_receiver(pending, sink, [this] { ++forward_calls; }, o);
    if (auto* e = std::get_if<std::string>(&r)) ADD_FAILURE() << *e;
    // A failure to start has been recorded by now but does not stop the test; the null lets the
    // caller assert on it.
    return r.index() == 0 ? std::move(std::get<0>(r)) : nullptr;
  }
};

// The body of the second process; skipped when run as a test of its own.
TEST(HandOverChild, Run) {
  if (!std::getenv("VORL_CHILD")) GTEST_SKIP() << "runs only as the second start of HandOver tests";
  std::vector<std::string> paths;
  std::stringstream ss(std::getenv("VORL_CHILD_PATHS"));
  for (std::string line; std::getline(ss, line);) paths.push_back(line);
  InstanceOptions o;
  o.identifier = std::getenv("VORL_CHILD_ID");
  o.wait = std::chrono::milliseconds(std::atoi(std::getenv("VORL_CHILD_WAIT_MS")));
  auto code = hand_over_or_continue(paths, o);
  std::fflush(nullptr);
  // _Exit leaves before the test framework can set a status of its own. 7 means the start would
  // carry on by itself, and differs from the 0 of a completed hand-over; the flush comes first
  // because _Exit need not do it.
  std::_Exit(code ? *code : 7);
}

TEST_F(HandOver, AHandOverTheQueueCannotTakeIsRefusedSoTheLaterStartOpensItItself) {
  ASSERT_EQ(hand_over_or_continue({}, options), std::nullopt);
  std::vector<std::string> waiting;
  for (std::size_t i = 0; i < kMaxPendingOpens; ++i) waiting.push_back("/w/" + std::to_string(i));
  ASSERT_TRUE(pending.add_pending_opens(waiting));
  auto r = receiver(options);
  ASSERT_TRUE(r);
  EXPECT_EQ(second_start({"/plays/Late.fountain"}), 7) << "not taken: the start carries on on its own";
  EXPECT_FALSE(pending.is_opened_path("/plays/Late.fountain"));
  (void)pending.take();
  // With the queue emptied, the same hand-over now fits.
  EXPECT_EQ(second_start({"/plays/Late.fountain"}), 0);
  EXPECT_EQ(pending.take(), std::vector<std::string>{"/plays/Late.fountain"});
}

TEST_F(HandOver, ASecondStartHandsItsPathsOverAndEndsWithZero) {
  ASSERT_EQ(hand_over_or_continue({"/launch/First.fountain"}, options), std::nullopt);
  // hand_over_or_continue is given no queue, so queuing the launch path falls to the caller, here
  // the test.
  pending.add_pending_opens({"/launch/First.fountain"});
  auto r = receiver(options);
  ASSERT_TRUE(r);

  struct stat st {};
  ASSERT_EQ(::lstat(folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // lstat looks at the entry itself, so a link to a socket would not pass.
  ASSERT_EQ(::lstat((folder() / (options.identifier + ".opens")).c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(second_start({"/plays/Act One.fountain", "/plays//Act Two.fountain"}), 0);
  // The launch path comes first, then arrival order, with the doubled slash kept as it was sent.
  EXPECT_EQ(pending.take(), (std::vector<std::string>{"/launch/First.fountain", "/plays/Act One.fountain",
                                                      "/plays//Act Two.fountain"}));
  EXPECT_TRUE(pending.is_opened_path("/plays/Act Two.fountain"));
  // The event carries no paths; it only tells the page to come and take them.
  EXPECT_EQ(sink.seen(), (std::vector<std::string>{"app://opened null"}));
  EXPECT_EQ(forward_calls, 1);

  // No files: the running instance only comes forward.
  EXPECT_EQ(second_start({}), 0);
  EXPECT_TRUE(pending.take().empty());
  EXPECT_EQ(sink.seen().size(), 2u);
  EXPECT_EQ(forward_calls, 2);
}

TEST_F(HandOver, WithoutAReceiverTheSecondStartRunsOnItsOwn) {
  ASSERT_EQ(hand_over_or_continue({}, options), std::nullopt);
  // This process is the running instance but nobody listens, so the child gives up after 300 ms
  // and runs by itself.
  EXPECT_EQ(second_start({"/plays/A.fountain"}, 300), 7);
}

TEST_F(HandOver, APeerOfAnotherUserIsRefused) {
  ASSERT_EQ(hand_over_or_continue({}, options), std::nullopt);
  InstanceOptions stranger = options;
  // Stands in for the system's answer about the other end: a user id one above our own makes every
  // client a stranger.
  stranger.peer_uid = [](int) { return std::optional<uid_t>(::geteuid() + 1); };
  auto r = receiver(stranger);
  ASSERT_TRUE(r);
  // This process's own second connection: a new lock description, so it hands over.
  EXPECT_FALSE(hand_over_to_running_instance({"/etc/passwd"}, options));
  EXPECT_TRUE(pending.take().empty());
  EXPECT_FALSE(pending.is_opened_path("/etc/passwd"));
  EXPECT_TRUE(sink.seen().empty());
}

TEST_F(HandOver, ASenderRefusesAReceiverOfAnotherUser) {
  ASSERT_EQ(hand_over_or_continue({}, options), std::nullopt);
  auto r = receiver(options);
  InstanceOptions wary = options;
  wary.peer_uid = [](int) { return std::optional<uid_t>(::geteuid() + 1); };
  EXPECT_FALSE(hand_over_to_running_instance({"/plays/A.fountain"}, wary));
  EXPECT_TRUE(pending.take().empty());
}

TEST_F(HandOver, AnotherTagIsAnsweredZero) {
  ASSERT_EQ(hand_over_or_continue({}, options), std::nullopt);
  auto r = receiver(options);
  ASSERT_TRUE(r);
  // First a wrong tag, then the right tag announcing 0x7fffffff bytes that never follow. Both must
  // be answered from the header alone.
  for (std::string message : {std::string("XORL\0\0\0\0", 8), std::string("VORL\xff\xff\xff\x7f", 8)}) {
    auto fd = platform::connect_unix(folder() / (options.identifier + ".opens"));
    ASSERT_TRUE(fd);
    ASSERT_TRUE(platform::send_all(fd.get(), message.data(), message.size()));
    // Neither outcome is 9, so a 0 afterwards was really received.
    unsigned char answer = 9;
    ASSERT_TRUE(platform::recv_all(fd.get(), &answer, 1));
    EXPECT_EQ(answer, 0);
  }
  EXPECT_EQ(r->receive(0x12345678, encode_payload({"/x"})), 0);
  EXPECT_TRUE(pending.take().empty());
  EXPECT_TRUE(sink.seen().empty());
}

TEST_F(HandOver, ATricklingClientCannotHoldTheReceiverAndRelativePathsAreDropped) {
  ASSERT_EQ(hand_over_or_continue({}, options), std::nullopt);
  InstanceOptions quick = options;
  // The slow message is 50 bytes: 8 of header and 21 units of two bytes. At 100 ms each it would
  // take about 5 seconds, far beyond these 300 ms.
  quick.client_deadline = std::chrono::milliseconds(300);
  auto r = receiver(quick);
  ASSERT_TRUE(r);
  // One byte at a time, each well inside the per-read timeout: cut off at the deadline.
  auto slow = platform::connect_unix(folder() / (options.identifier + ".opens"));
  ASSERT_TRUE(slow);
  std::thread trickle([&] {
    std::string message = encode_message({"/plays/Slow.fountain"});
    for (char c : message) {
      if (!platform::send_all(slow.get(), &c, 1)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // A real second start meanwhile still hands over.
  EXPECT_EQ(second_start({"/plays/A.fountain", "relative/B.fountain", "../C.fountain"}), 0);
  // The thread uses the socket and must end before the socket goes out of scope.
  trickle.join();
  EXPECT_EQ(pending.take(), (std::vector<std::string>{"/plays/A.fountain"}));
  EXPECT_FALSE(pending.is_opened_path("relative/B.fountain"));
}

TEST_F(HandOver, ThePrivateFolderMustBeOurs) {
  // Widened by someone: narrowed again.
  std::filesystem::create_directory(folder());
  ::chmod(folder().c_str(), 0755);
  auto dir = platform::private_runtime_dir(options.identifier);
  ASSERT_EQ(dir.index(), 0u);
  struct stat st {};
  ::lstat(folder().c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A link in its place is refused.
  std::filesystem::remove(folder());
  // The target belongs to this user as well, so it is the link that gets refused, not a foreign
  // owner.
  std::filesystem::create_directory(runtime.path() / "elsewhere");
  std::filesystem::create_directory_symlink(runtime.path() / "elsewhere", folder());
  EXPECT_EQ(std::get<std::string>(platform::private_runtime_dir(options.identifier)),
            "the instance folder belongs to someone else");
  // Without a usable folder the program still starts, by itself.
  EXPECT_EQ(hand_over_or_continue({}, options), std::nullopt);
}

TEST_F(HandOver, WithoutARuntimeFolderAPrivateTemporaryFolderServes) {
  unsetenv("XDG_RUNTIME_DIR");
  auto dir = platform::private_runtime_dir(options.identifier);
  ASSERT_EQ(dir.index(), 0u);
  // The user id is in the name because the temporary folder is shared by all users.
  auto expected = std::filesystem::temp_directory_path() / (options.identifier + "-" + std::to_string(::geteuid()));
  EXPECT_EQ(std::get<0>(dir), expected);
  struct stat st {};
  ::lstat(expected.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::filesystem::remove_all(expected);
}

}  // namespace
}  // namespace vorlandine::opens
