#pragma once
#include "base/json_fields.hpp"

namespace vorlandine {

// What the host can do and the system's words, one fixed record. The values
// are this build's published ones (the PC wording), so the page behaves the
// same on every host of this build.
Json capabilities_record();

}  // namespace vorlandine
