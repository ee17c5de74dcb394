/*
 * Writes an exported document, given as bytes or as Base64, to a chosen path or into the print
 * folder. write_export_with and print_with open the file and call a fill function that gets only
 * the descriptor: write_all for bytes, decode_into for Base64, written piece by piece. The size
 * limits are kept by decode_export_bytes and check_export_base64, not by the writers, so a caller
 * checks first. ExportSlot caps the exports in flight through a shared atomic counter, and a
 * caller has to take one itself.
 */
#include "export/export_file.hpp"

#include <atomic>
#include <cerrno>
#include <functional>

#include "base/strict_base64.hpp"
#include "base/text.hpp"
#include "formats/user_formats.hpp"
#include "platform/fs_ops.hpp"
#include "vault/core.hpp"
#include "vault/file_ops.hpp"
#include "vault/io_error.hpp"

namespace vorlandine::exports {

namespace {

// Named one by one because std::isspace depends on the locale and is undefined for a negative
// char.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trim(std::string s) {
  std::size_t a = 0, b = s.size();
  while (a < b && is_blank(s[a])) ++a;
  while (b > a && is_blank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// Takes dots and spaces in one loop, since removing one can uncover the other: "Act 1. ." becomes
// "Act 1".
std::string without_trailing_dots(std::string s) {
  while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
  return s;
}

// A write may take only part: if 6 of 10 bytes go in, the next call starts at offset 6 with 4
// left. EINTR repeats the call with done unchanged, so no byte is skipped or doubled.
Status write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    auto n = fs().write(fd, bytes.data() + done, bytes.size() - done);
    if (!n.ok()) {
      if (n.error().code == EINTR) continue;
      return n.take_error();
    }
    done += *n;
  }
  return ok_status();
}

}  // namespace

// The match is exact, so "PDF" or ".pdf" gives nullopt.
std::optional<ExportKind> export_kind(std::string_view kind) {
  if (kind == "pdf") return ExportKind{"pdf", "Export PDF", "PDF", "pdf", "Script.pdf"};
  if (kind == "docx") return ExportKind{"docx", "Export .docx", ".docx", "docx", "Script.docx"};
  if (kind == "odt") return ExportKind{"odt", "Export .odt", ".odt", "odt", "Script.odt"};
  return std::nullopt;
}

std::string unknown_kind_text(std::string_view kind) {
  return "cannot export a " + text::prefix_for_error(kind) + " file";
}

// The encoded length is checked first, so an oversized text is never decoded; the decoded size has
// its own limit afterwards. On failure the bytes are empty and the message is set.
Decoded decode_export_bytes(std::string_view text) {
  if (text.size() > kMaxExportBase64) return {{}, std::string(kTooLarge)};
  auto decoded = decode_base64_strict(text);
  if (decoded.index() == 1) {
    // The shared decoder leaves the length out; the page is told it.
    if (std::get<1>(decoded) == "Invalid input length.") return {{}, "Invalid input length: " + std::to_string(text.size())};
    return {{}, std::get<1>(decoded)};
  }
  if (std::get<0>(decoded).size() > kMaxExportBytes) return {{}, std::string(kTooLarge)};
  return {std::move(std::get<0>(decoded)), {}};
}

// Gives the same messages as decode_export_bytes but only adds up the piece sizes and keeps no
// bytes. An empty result means the text is good.
std::string check_export_base64(std::string_view text) {
  if (text.size() > kMaxExportBase64) return std::string(kTooLarge);
  std::size_t total = 0;
  auto fault = decode_base64_strict_to(text, [&](std::string_view piece) {
    total += piece.size();
    return true;
  });
  if (fault) {
    if (*fault == "Invalid input length.") return "Invalid input length: " + std::to_string(text.size());
    return *fault;
  }
  if (total > kMaxExportBytes) return std::string(kTooLarge);
  return {};
}

namespace {
std::atomic<int> g_exports_in_flight{0};

// Checked Base64, decoded into the open file.
Status decode_into(int fd, std::string_view base64) {
  Status failed = ok_status();
  auto fault = decode_base64_strict_to(base64, [&](std::string_view piece) {
    failed = write_all(fd, piece);
    return failed.ok();
  });
  // The write failure is looked at first: returning false above tells the decoder to stop, so
  // anything it reports then is not the cause.
  if (!failed.ok()) return failed;
  if (fault) return own_error(ErrorKind::InvalidData, *fault);
  return ok_status();
}
}  // namespace

// fetch_add returns the count before this call, so adding and testing are one step and two threads
// cannot both get the last slot. A refused caller's add is undone and it gets null; a granted slot
// lasts until its last shared_ptr goes.
std::shared_ptr<ExportSlot> ExportSlot::take() {
  if (g_exports_in_flight.fetch_add(1) >= kMaxExportsInFlight) {
    g_exports_in_flight.fetch_sub(1);
    return nullptr;
  }
  return std::shared_ptr<ExportSlot>(new ExportSlot());
}

ExportSlot::~ExportSlot() { g_exports_in_flight.fetch_sub(1); }

std::string proposed_name(std::string_view suggested, const ExportKind& kind) {
  // Both separators count: a name from the script can never choose a folder.
  std::string_view last = suggested;
  std::size_t cut = last.find_last_of("/\\");
  if (cut != std::string_view::npos) last = last.substr(cut + 1);
  // These name folders, not files: "plays/.." is cut to ".." and then emptied.
  if (last == "." || last == "..") last = {};
  std::string cleaned = without_trailing_dots(trim(formats::sanitize_file_name(last, 255)));
  return cleaned.empty() ? kind.default_name : cleaned;
}

namespace {

Written write_export_with(const std::string& path, const std::function<Status(int)>& fill) {
  // Refused before anything is written: "Script.pdf" has no folder, "/plays/" has no file name,
  // and "." and ".." name folders.
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash + 1 >= path.size() || path.substr(slash + 1) == "." ||
      path.substr(slash + 1) == "..")
    return {{}, "export path has no parent directory or file name"};
  auto written = vault::write_atomically_with(path, fill);
  if (!written.ok()) return {{}, vault::describe_io_error(written.take_error())};
  return {vault::utf8_lossy(path), {}};
}

}  // namespace

Written write_export(const std::string& path, std::string_view bytes) {
  return write_export_with(path, [&](int fd) { return write_all(fd, bytes); });
}

Written write_export_base64(const std::string& path, std::string_view base64) {
  return write_export_with(path, [&](int fd) { return decode_into(fd, base64); });
}

std::string print_file_stem(std::string_view job_title) {
  std::string stem = without_trailing_dots(trim(formats::sanitize_file_name(job_title, 100)));
  return stem.empty() ? "Vorlandine" : stem;
}

namespace {

// Empties the print folder, then creates the one new PDF in it. After the folder is opened, the
// steps go through its descriptor and not its path, so they reach the same folder even if the path
// changes meanwhile.
Written print_with(const std::string& folder, std::string_view job_title, const std::function<Status(int)>& fill) {
  std::size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos || slash + 1 >= folder.size())
    return {{}, "print folder has no parent directory or name"};
  const std::string parent = slash == 0 ? "/" : folder.substr(0, slash);
  // The print folder is the program's own: opened beneath local app data and never
  // through a link, so emptying it can only ever touch what is in it.
  auto opened = open_folder_beneath(parent, {folder.substr(slash + 1)}, true);
  // Only a missing path earns a second try; a link or a plain file in the folder's place is
  // reported instead.
  if (!opened.ok() && opened.error().code == ENOENT) {
    // Local app data itself is trusted by its path, as the stores' base is.
    if (Status made = vault::ensure_journal_dir(parent); !made.ok())
      return {{}, vault::describe_io_error(made.take_error())};
    opened = open_folder_beneath(parent, {folder.substr(slash + 1)}, true);
  }
  if (!opened.ok()) {
    if (opened.error().code == ELOOP || opened.error().code == ENOTDIR)
      return {{}, "the print folder is a link or not a folder, which the program does not follow"};
    return {{}, vault::describe_io_error(opened.take_error())};
  }
  Fd dir = std::move(*opened);
  // A file still open in a viewer, or a folder, stays; a listing that fails skips this.
  if (auto entries = fs().list_dir_fd(dir.get()); entries.ok())
    for (const auto& e : *entries)
      if (e.stat.type != FileType::Directory) (void)fs().unlink_at(dir.get(), e.name, false);
  // Removed by name as well, since a failed listing may have left an older file where the new one
  // is to be created.
  const std::string name = print_file_stem(job_title) + ".pdf";
  (void)fs().unlink_at(dir.get(), name, false);
  auto made = fs().open_beneath(dir.get(), name, OpenMode::CreateNew, 0600);
  if (!made.ok()) return {{}, vault::describe_io_error(made.take_error())};
  Fd fd(*made);
  Status s = fill(fd.get());
  // Closed by hand so that its status can be read, as a delayed write error may show up only here.
  // A fill error is reported ahead of it, being the earlier cause.
  Status c = fd.close();
  if (!s.ok()) return {{}, vault::describe_io_error(s.take_error())};
  if (!c.ok()) return {{}, vault::describe_io_error(c.take_error())};
  return {folder + "/" + name, {}};
}

}  // namespace

Written write_print_file(const std::string& folder, std::string_view job_title, std::string_view bytes) {
  return print_with(folder, job_title, [&](int fd) { return write_all(fd, bytes); });
}

Written write_print_file_base64(const std::string& folder, std::string_view job_title, std::string_view base64) {
  return print_with(folder, job_title, [&](int fd) { return decode_into(fd, base64); });
}

}  // namespace vorlandine::exports
