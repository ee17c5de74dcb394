#pragma once
// Standard Base64 (RFC 4648) read strictly: padding required and canonical, no
// white space, no URL-safe letters, no stray bits in the last symbol.

#include <string>
#include <string_view>
#include <variant>

namespace vorlandine {

// The bytes, or the description of the first fault.
std::variant<std::string, std::string> decode_base64_strict(std::string_view text);
// Standard alphabet, with padding.
std::string encode_base64(std::string_view bytes);

}  // namespace vorlandine
