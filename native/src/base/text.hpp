#pragma once
// Small Unicode helpers over UTF-8 text: the settings rules count scalar
// values, trim Unicode white space and compare ignoring case.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorlandine::text {

// Code points of valid UTF-8; invalid bytes come out as U+FFFD.
std::vector<char32_t> code_points(std::string_view utf8);
std::string to_utf8(const std::vector<char32_t>& cps);
void append_utf8(std::string& out, char32_t cp);

std::size_t scalar_count(std::string_view utf8);
// Extended grapheme clusters (what a writer counts as characters), counting no
// further than `stop_at`.
std::size_t grapheme_count(std::string_view utf8, std::size_t stop_at = static_cast<std::size_t>(-1));
bool has_control(std::string_view utf8);  // 0-31 and 127-159
bool is_white_space(char32_t cp);
std::string trim(std::string_view utf8);
std::string lower(std::string_view utf8);
bool equal_ignoring_case(std::string_view a, std::string_view b);

// Ill-formed UTF-8 parts replaced by U+FFFD, one for each byte that starts no
// well-formed sequence.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// At most `max` bytes of `s`, cut at a character boundary, with "…" when cut:
// an error quotes no more of a bad value than this.
std::string prefix_for_error(std::string_view s, std::size_t max = 64);

}  // namespace vorlandine::text
