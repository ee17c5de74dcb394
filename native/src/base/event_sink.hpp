#pragma once
#include <string_view>

#include "base/json_fields.hpp"

namespace vorlandine {

// Where events leave the host. The desktop layer delivers them to the page on
// the main thread; emit may be called from any thread and never waits for it.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const Json& payload) = 0;
};

}  // namespace vorlandine
