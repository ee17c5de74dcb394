#pragma once
// Helpers shared by the host's tests: a temporary app data folder and a
// blocking call through the dispatcher.

#include "lib/dispatcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace vorlandine::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "vorl-test-XXXXXX").string();
    path_ = mkdtemp(templ.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Points app data and local app data at a temporary folder for one test.
class AppDataFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", (tmp.path() / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (tmp.path() / "cache").c_str(), 1);
  }
  std::filesystem::path app_data() const { return tmp.path() / "data" / "org.kestry.vorlandine"; }
  TempDir tmp;
};

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_text(const std::filesystem::path& p, const std::string& s) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

// Dispatches one call and waits for its single answer.
inline Answer call(const Dispatcher& d, std::string_view name, std::string_view args) {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Answer> got;
  int count = 0;
  d.forward_to_dispatcher(name, args, [&](Answer a) {
    std::lock_guard lock(mu);
    got = std::move(a);
    ++count;
    cv.notify_all();
  });
  std::unique_lock lock(mu);
  cv.wait_for(lock, std::chrono::seconds(10), [&] { return got.has_value(); });
  EXPECT_EQ(count, 1);
  return got.value_or(Answer::error("no answer"));
}

}  // namespace vorlandine::testing
