#pragma once
// The desktop Trash. A failed trash is an error, never a delete.

#include <string>

#include "platform/io_error.hpp"

namespace vorlandine {

class TrashFacility {
 public:
  virtual ~TrashFacility() = default;
  // On failure, the facility's own description of what went wrong.
  virtual Result<std::monostate> trash(const std::string& path);
};

TrashFacility& trash_facility();
TrashFacility* set_trash_facility(TrashFacility* t);  // nullptr restores GIO's

}  // namespace vorlandine
