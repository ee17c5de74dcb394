#pragma once
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

namespace vorlandine::platform {

// Lets an outside test drive the running program: it connects to the Unix socket named by
// VORLANDINE_TEST_DRIVER and exchanges one JSON object a line. It can look at the page and
// the window and refuse writes beneath chosen folders (a save that fails); it has no way to
// change the fence, the policy or the page's origin.
class TestDriver {
 public:
  using Request = nlohmann::json;
  using Handler = std::function<void(const Request&, std::function<void(nlohmann::json)> reply)>;

  // None when the variable is unset or the socket cannot be reached.
  static std::unique_ptr<TestDriver> connect_from_env(Handler handler);
  virtual ~TestDriver() = default;
  // Main thread.
  virtual void notify(const nlohmann::json& message) = 0;
};

}  // namespace vorlandine::platform
