// App data and caches of every test run live in temporary folders, set before
// any library reads them.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

struct TestDataHome {
  TestDataHome() {
    std::string base = (std::filesystem::temp_directory_path() / "vorlandine-tests-XXXXXX").string();
    if (!::mkdtemp(base.data())) return;
    std::filesystem::create_directories(base + "/data");
    std::filesystem::create_directories(base + "/cache");
    ::setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    made = base;
  }
  ~TestDataHome() {
    std::error_code ec;
    if (!made.empty()) std::filesystem::remove_all(made, ec);
  }
  std::string made;
} test_data_home;

}  // namespace
