#pragma once
// The folder the writer chose last (folder dialog or Documents › Plays), until
// the next Plays-folder open takes it out.

#include <mutex>
#include <optional>
#include <string>

namespace vorlandine::authority {

struct Picked {
  std::string path;
  std::optional<std::string> bookmark;  // "id:<dev>-<ino>:<path>", none when unreadable
};

class PickedFolder {
 public:
  void replace(Picked p) {
    std::lock_guard lock(mu_);
    value_ = std::move(p);
  }
  std::optional<Picked> take() {
    std::lock_guard lock(mu_);
    auto out = std::move(value_);
    value_.reset();
    return out;
  }
  std::optional<Picked> peek() const {
    std::lock_guard lock(mu_);
    return value_;
  }

 private:
  mutable std::mutex mu_;
  std::optional<Picked> value_;
};

}  // namespace vorlandine::authority
