#pragma once
// Names of kept versions: "<stamp>-<reason>[-n].<ext>", the stamp the local time
// of writing ("%Y%m%dT%H%M%S.mmm%z", 24 characters), and the earlier UTC form
// "YYYYMMDD-HHMMSS-mmm-<reason>[-n].<ext>" that is still read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlandine::versions {

// 1 to 24 of a-z, 0-9 and "-", and never ending in a digit or "-", so that a
// name always reads back as the reason it was written with.
bool is_version_reason(std::string_view reason);
// 1 to 12 ASCII letters or digits.
bool is_version_ext(std::string_view ext);
bool is_pinned_reason(std::string_view reason);

// The local time of `epoch_ms` in the stamp form, e.g. 20250314T091502.250+0100.
std::string version_stamp(std::int64_t epoch_ms);

struct NameFacts {
  std::string ts;                        // RFC 3339, milliseconds, offset kept
  std::string reason;
  std::optional<std::int64_t> instant;   // epoch ms; none when ts is not a real time
};
// None for a name without a time or a reason: it is not a version.
std::optional<NameFacts> read_version_name(std::string_view name);

}  // namespace vorlandine::versions
