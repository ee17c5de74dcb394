/*
 * Registers the vault commands, which open a granted folder and then read, write, list, move and
 * trash files in it. vault_open turns a handle into a path and opens it in host.vaults; the other
 * commands fetch that open vault through open_vault and fail when there is none. Handlers read
 * their arguments before they touch the vault, so a bad argument is reported first. Failed results
 * mostly pass through take, which throws them as CommandError; vault_begin_move instead answers a
 * refusal as data.
 */
#include "authority/paths.hpp"
#include "lib/folder_host.hpp"
#include "base/strict_base64.hpp"
#include "platform/fs_ops.hpp"
#include "platform/reveal.hpp"
#include "vault/io_error.hpp"
#include "vault/file_ops.hpp"
#include "vault/listing.hpp"
#include "vault/records.hpp"

namespace vorlandine {

// Only upper-case letters pass, without I, L, O and U. Ten characters of five bits hold 50 bits,
// so a 48-bit time leaves the top two at zero and the first character at 7 or less. The length
// test also makes front() valid.
bool is_ulid(std::string_view text) {
  static constexpr std::string_view alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  if (text.size() != 26) return false;
  for (char c : text)
    if (alphabet.find(c) == std::string_view::npos) return false;
  return text.front() <= '7';  // the 48-bit time fits in ten characters
}

namespace {

// 16 MiB is 16,777,216 bytes, which takes 5,592,406 groups of three, the last one partly filled;
// at four characters each that is 22,369,624.
constexpr std::size_t kMaxBase64Chars = 22'369'624;
constexpr const char* kImportLimit = "This file exceeds the 16 MiB import limit.";
constexpr const char* kSavedCopiesEvent = "vault://saved-copies";

// Unwraps a result or ends the command: the throw skips the rest of the handler, so a step that
// must run after a failure has to come before this call.
template <class T>
T take(Result<T> r) {
  if (!r.ok()) throw CommandError(vault::describe_io_error(r.error()));
  return std::move(r.value());
}

vault::VaultRef open_vault(FolderHost& host) { return take(vault::current_vault(host.vaults)); }

// The error's own words: the system's description with its number, or the journal's sentence.
std::string own_text(const IoError& e) {
  // A positive code is a system error number and gets the system's text; other errors carry their
  // own sentence.
  if (e.code > 0) return authority::os_error_text(e.code);
  return vault::describe_io_error(e);
}

// Tells the page when saved copies wait, or when it cannot be known.
void announce_saved_copies(FolderHost& host, const vault::OpenVault& v) {
  auto journal = vault::save_journal(v);
  bool tell = !journal.ok();
  if (!tell) {
    auto copies = vault::saved_copies(*journal);
    tell = !copies.ok() || !copies->empty();
  }
  if (!tell) return;
  try {
    host.events.emit(kSavedCopiesEvent, Json(vault::utf8_lossy(v.root)));
  } catch (...) {
    // The write's answer stands whatever became of the announcement.
  }
}

Json open_folder(FolderHost& host, const std::string& handle, const std::optional<std::string>& play_id) {
  // The page names a folder by handle, so only a path already granted can be opened. This and the
  // app data check come before the open, and a refusal here leaves the earlier vault in place.
  auto path = host.authority.granted_path(handle);
  if (!path) throw CommandError(authority::kUnknownHandle);
  auto app_data = host.app_data();
  if (!app_data) throw CommandError("the app data folder could not be located");
  std::optional<std::string> trash;
  // Only an identifier of the page's own form may become a path in app data.
  if (play_id && is_ulid(*play_id)) trash = *app_data + "/plays/" + *play_id + "/trash";
  auto opened = take(host.vaults.open(*path, *app_data, trash, host.start_vault_watcher));

  // Only an open without a play id looks at the folder the user picked. take() uses the choice up
  // even if a different folder was opened.
  if (!play_id) {
    if (auto picked = host.picked.take()) {
      // The picked path is brought to canonical form before it is compared with the opened root;
      // if that fails, the path is compared as it was picked.
      auto canon = authority::canonical_form(picked->path);
      const std::string normal = canon.ok() ? canon.path : picked->path;
      if (authority::same_components(normal, opened.root)) {
        auto ctx = host.access_context();
        folder_access::save_folder_access(ctx, vault::utf8_lossy(opened.root), picked->bookmark,
                                          folder_access::bookmark_message(!picked->bookmark));
      }
    }
  }

  Json j = vault::to_json(opened);
  j["root"] = vault::utf8_lossy(opened.root);
  return j;
}

}  // namespace

void add_vault_commands(CommandTable& t, FolderHost& host) {
  t.add("vault_open", Runs::task, [&host](Args& a) {
    auto handle = a.text("handle");
    auto play_id = a.opt_text("playId");
    auto below = a.opt_text("below");
    if (!below) return open_folder(host, handle, play_id);
    // A folder inside a granted one is granted and opened in one call: the page's open waits
    // on each answer in turn. The grant goes back with the answer for the page to keep.
    auto granted = host.authority.grant_folder_below(handle, *below);
    if (!granted.ok()) throw CommandError(granted.error);
    Json grant = granted.grant->to_json();
    // The handle is read from the grant before the next line moves the grant into the answer.
    Json j = open_folder(host, grant["handle"].get<std::string>(), play_id);
    j["grant"] = std::move(grant);
    return j;
  });

  t.add("vault_read", Runs::task, [&host](Args& a) {
    auto rel = a.text("rel");
    auto v = open_vault(host);
    auto read = take(vault::read_vault_text(*v, rel));
    Json j;
    j["content"] = read.content;
    j["hash"] = read.hash;
    return j;
  });

  t.add("vault_write", Runs::task, [&host](Args& a) {
    auto rel = a.text("rel");
    auto content = a.text("content");
    auto expected = a.opt_text("expected");
    bool rebasable = a.boolean("rebasable");
    // Nothing is written that the reader would refuse to open again.
    if (content.size() > vault::kMaxDocumentBytes) throw CommandError(vault::describe_io_error(vault::document_too_large()));
    auto v = open_vault(host);
    // The result is kept unopened so that the announcement also runs after a refused write; take
    // throws only afterwards.
    auto written = vault::write_guarded(*v, rel, content, expected, rebasable);
    announce_saved_copies(host, *v);
    return vault::to_json(take(std::move(written)));
  });

  t.add("vault_create_binary", Runs::task, [&host](Args& a) {
    auto rel = a.text("rel");
    // Declared outside the block so that the decoded bytes are gone before the answer is returned.
    Json answer;
    {
      auto text = a.text("base64");
      if (text.size() > kMaxBase64Chars) throw CommandError(kImportLimit);
      auto decoded = decode_base64_strict(text);
      // Drops the encoded text, up to 22 million characters, before the bytes are written.
      text = std::string();
      if (decoded.index() == 1) throw CommandError(std::get<1>(decoded));
      std::string bytes = std::move(std::get<0>(decoded));
      // The character limit alone is too loose: 22,369,624 characters without padding decode to
      // 16,777,218 bytes, two over the limit.
      if (bytes.size() > vault::kMaxDocumentBytes) throw CommandError(kImportLimit);
      auto v = open_vault(host);
      // The empty expected hash stands for "no file yet", so an existing file is left alone and
      // answered as a collision.
      answer = vault::to_json(take(vault::write_guarded(*v, rel, bytes, std::string(), false)));
    }
    return answer;
  });

  t.add("vault_exists", Runs::task, [&host](Args& a) {
    auto rel = a.text("rel");
    auto v = open_vault(host);
    return Json(vault::exists_in_vault(*v, rel));
  });

  t.add("vault_list", Runs::task, [&host](Args& a) {
    auto rel_dir = a.text("relDir");
    auto v = open_vault(host);
    Json out = Json::array();
    for (const auto& e : take(vault::list_vault_dir(*v, rel_dir))) out.push_back(vault::to_json(e));
    return out;
  });

  t.add("vault_mkdir", Runs::task, [&host](Args& a) {
    auto rel = a.text("rel");
    auto v = open_vault(host);
    take(vault::make_dir_in_vault(*v, rel));
    return Json();
  });

  t.add("vault_trash", Runs::task, [&host](Args& a) {
    auto rel = a.text("rel");
    auto v = open_vault(host);
    take(vault::trash_in_vault(*v, rel));
    return Json();
  });

  t.add("vault_reveal", Runs::task, [&host](Args& a) {
    auto rel = a.opt_text("rel");
    auto v = open_vault(host);
    // A missing, empty, refused or vanished path falls through to opening the vault's root. lstat
    // looks at the entry itself, so a link whose target is gone can still be shown.
    if (rel && !rel->empty()) {
      auto path = vault::vault_path(*v, *rel);
      if (path.ok() && fs().lstat(*path).ok()) {
        take(vault::reveal_in_explorer(*path));
        return Json();
      }
    }
    if (auto failed = host.open_with_system(v->root)) throw CommandError(*failed);
    return Json();
  });

  t.add("vault_rename", Runs::task, [&host](Args& a) {
    auto from = a.text("from");
    auto to = a.text("to");
    auto v = open_vault(host);
    // Tested after open_vault, so even a rename to the same name needs an open folder. Without
    // this the move would find its own source in the way.
    if (from == to) return Json();
    take(vault::move_in_vault(*v, from, to, std::nullopt, std::nullopt));
    return Json();
  });

  t.add("vault_begin_move", Runs::task, [&host](Args& a) {
    auto from = a.text("from");
    auto to = a.text("to");
    auto manifest = a.text("manifest");
    auto payload = a.text("payload");
    auto v = open_vault(host);
    // Not passed through take: the page gets a refusal as an answer with a message, and learns
    // from "blocked" whether an unfinished earlier move is in the way.
    auto begun = vault::begin_move(*v, from, to, manifest, payload);
    Json j;
    if (begun.ok()) {
      j["status"] = "ok";
      j["intent"] = vault::to_json(begun->move);
      return j;
    }
    j["status"] = "refused";
    j["message"] = own_text(begun.error());
    j["blocked"] = v->move_journal ? v->move_journal->has_unfinished_moves() : false;
    return j;
  });

  t.add("vault_finish_move", Runs::task, [&host](Args& a) {
    auto id = a.text("id");
    auto v = open_vault(host);
    take(vault::finish_move(*v, id));
    return Json();
  });

  t.add("vault_rollback_move", Runs::task, [&host](Args& a) {
    auto id = a.text("id");
    auto v = open_vault(host);
    take(vault::rollback_move(*v, id));
    return Json();
  });

  t.add("vault_saved_copies", Runs::task, [&host](Args&) {
    auto v = open_vault(host);
    auto journal = take(vault::save_journal(*v));
    Json out = Json::array();
    for (const auto& c : take(vault::saved_copies(journal))) out.push_back(vault::to_json(c));
    return out;
  });

  t.add("vault_read_saved_copy", Runs::task, [&host](Args& a) {
    auto id = a.text("id");
    auto v = open_vault(host);
    auto journal = take(vault::save_journal(*v));
    auto bytes = take(vault::read_saved_copy(journal, id));
    // A JSON string has to be UTF-8 to be serialised, so other bytes are refused here with a clear
    // message.
    if (!vault::is_valid_utf8(bytes)) throw CommandError("The saved copy is not valid UTF-8.");
    return Json(bytes);
  });
}

}  // namespace vorlandine
