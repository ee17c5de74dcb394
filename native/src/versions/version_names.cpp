/*
 * Writes the local-time stamp used in version names and reads names back into a time, an instant
 * and a reason. read_version_name accepts two layouts, one with a zone offset and one taken as
 * UTC. It checks fixed positions for digits before turning them into numbers, then passes the rest
 * to reason_from. The small predicates judge reasons and extensions on their own.
 */
#include "versions/version_names.hpp"

#include <time.h>

#include <algorithm>
#include <cstdio>

namespace vorlandine::versions {

namespace {

bool reason_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }
bool digit(char c) { return c >= '0' && c <= '9'; }
// The caller must make sure `to` is within the text; nothing here checks the length.
bool digits(std::string_view s, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (!digit(s[i])) return false;
  return true;
}
int num(std::string_view s, std::size_t from, std::size_t len) {
  int v = 0;
  for (std::size_t i = from; i < from + len; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last and
  // keeps the month formula free of it.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days, and the last number moves day zero from 1 March of year 0 to
  // 1970-01-01. That date gives era 4 and day 135080 within it: 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::optional<std::int64_t> instant_of(int y, int mo, int d, int h, int mi, int s, int ms, int offset_min) {
  static const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || d < 1) return std::nullopt;
  if (d > month_days[mo - 1] + (mo == 2 && leap(y) ? 1 : 0)) return std::nullopt;
  // Second 60 is let through for leap seconds and counts as the first second of the next minute.
  if (h > 23 || mi > 59 || s > 60) return std::nullopt;
  // Subtracting the offset turns local time into UTC: 12:00 at +02:00 is 10:00.
  std::int64_t secs = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 +
                      mi * 60 + s - offset_min * 60;
  return secs * 1000 + ms;
}

std::optional<std::string> reason_from(std::string_view text) {
  // Drops a trailing number and the dashes before it, so "recovery-2" gives "recovery". Text made
  // only of digits ends up empty and is refused.
  std::size_t end = text.size();
  while (end > 0 && digit(text[end - 1])) --end;
  while (end > 0 && text[end - 1] == '-') --end;
  std::string_view r = text.substr(0, end);
  if (r.empty() || r.size() > 24 || !std::all_of(r.begin(), r.end(), reason_char)) return std::nullopt;
  return std::string(r);
}

}  // namespace

bool is_version_reason(std::string_view reason) {
  if (reason.empty() || reason.size() > 24 || !std::all_of(reason.begin(), reason.end(), reason_char)) return false;
  // A reason ending in a digit or dash would be shortened by reason_from and not read back as
  // written.
  return !digit(reason.back()) && reason.back() != '-';
}

bool is_version_ext(std::string_view ext) {
  if (ext.empty() || ext.size() > 12) return false;
  return std::all_of(ext.begin(), ext.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || digit(c);
  });
}

bool is_pinned_reason(std::string_view reason) {
  return reason == "collision" || reason == "pre-keep" || reason == "pre-reload-at-banner" || reason == "recovery";
}

std::string version_stamp(std::int64_t epoch_ms) {
  // Rounds down for times before 1970 too, so the milliseconds stay between 0 and 999: -1 gives
  // second -1 and 999 ms.
  std::int64_t secs = epoch_ms >= 0 ? epoch_ms / 1000 : (epoch_ms - 999) / 1000;
  int ms = static_cast<int>(epoch_ms - secs * 1000);
  time_t t = static_cast<time_t>(secs);
  tzset();  // a change of the clock's zone is followed from the next version on
  struct tm tm {};
  localtime_r(&t, &tm);
  long off = tm.tm_gmtoff / 60;
  char sign = off < 0 ? '-' : '+';
  // The sign is taken off before dividing, so -210 minutes prints as -0330 without a second minus
  // sign.
  if (off < 0) off = -off;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02d.%03d%c%02ld%02ld", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms, sign, off / 60, off % 60);
  return buf;
}

std::optional<NameFacts> read_version_name(std::string_view name) {
  NameFacts f;
  char buf[96];
  // The length test comes first: it makes every index up to 24 valid and leaves at least one
  // character for the reason.
  if (name.size() > 25 && name[8] == 'T') {
    // YYYYMMDDTHHMMSS.mmm+HHMM-
    if (!digits(name, 0, 8) || !digits(name, 9, 15) || name[15] != '.' || !digits(name, 16, 19) ||
        (name[19] != '+' && name[19] != '-') || !digits(name, 20, 24) || name[24] != '-')
      return std::nullopt;
    const int y = num(name, 0, 4), mo = num(name, 4, 2), d = num(name, 6, 2);
    const int h = num(name, 9, 2), mi = num(name, 11, 2), s = num(name, 13, 2), ms = num(name, 16, 3);
    const int oh = num(name, 20, 2), om = num(name, 22, 2);
    if (oh > 23 || om > 59) return std::nullopt;
    const int offset = (name[19] == '-' ? -1 : 1) * (oh * 60 + om);
    f.instant = instant_of(y, mo, d, h, mi, s, ms, offset);
    if (!f.instant) return std::nullopt;  // the stamp format reads only real times
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", y, mo, d, h, mi, s, ms, name[19],
                  oh, om);
    f.ts = buf;
    std::string_view rest = name.substr(25);
    auto reason = reason_from(rest.substr(0, rest.find('.')));
    if (!reason) return std::nullopt;
    f.reason = *reason;
    return f;
  }
  if (name.size() > 20 && digits(name, 0, 8) && name[8] == '-' && digits(name, 9, 15) && name[15] == '-' &&
      digits(name, 16, 19)) {
    const int y = num(name, 0, 4), mo = num(name, 4, 2), d = num(name, 6, 2);
    const int h = num(name, 9, 2), mi = num(name, 11, 2), s = num(name, 13, 2), ms = num(name, 16, 3);
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", y, mo, d, h, mi, s, ms);
    f.ts = buf;
    // Unlike the layout above, an impossible date does not refuse the name here; it only leaves
    // the instant empty.
    f.instant = instant_of(y, mo, d, h, mi, s, ms, 0);
    std::string_view upto = name.substr(0, name.find('.'));
    // A dot can come early, even at position 19, and then taking the text from position 20 would
    // throw or give nothing.
    if (upto.size() <= 20) return std::nullopt;
    auto reason = reason_from(upto.substr(20));
    if (!reason) return std::nullopt;
    f.reason = *reason;
    return f;
  }
  return std::nullopt;
}

}  // namespace vorlandine::versions
