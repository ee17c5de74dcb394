#pragma once
// Standard Base64 (RFC 4648) read strictly: padding required and canonical, no
// white space, no URL-safe letters, no stray bits in the last symbol.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vorlandine {

// The bytes, or the description of the first fault.
std::variant<std::string, std::string> decode_base64_strict(std::string_view text);
// The same, read in order and handed to `put` a piece at a time (never more than
// about a megabyte held): none when all went through, else the first fault's
// description, or "" when `put` answered false.
std::optional<std::string> decode_base64_strict_to(std::string_view text,
                                                   const std::function<bool(std::string_view)>& put);
// Standard alphabet, with padding.
std::string encode_base64(std::string_view bytes);

}  // namespace vorlandine
