/*
 * Keeps the settings file, the one issue in memory and the announced state in step. A save writes
 * the settings first and then clears the issue or records one; both ways the memory is updated
 * before the event goes out, so a listener that asks back finds the state it was told of.
 * Reopening at start and retrying on request both end in these same save and report steps.
 */
#include "folder_access/access.hpp"

#include "authority/paths.hpp"
#include "folder_access/bookmark.hpp"

namespace vorlandine::folder_access {

Json FolderAccessIssue::to_json() const {
  Json j;
  j["path"] = path;
  j["message"] = message;
  return j;
}

std::optional<FolderAccessIssue> Access::issue() const {
  std::lock_guard lock(mu_);
  return issue_;
}

void Access::set(std::optional<FolderAccessIssue> issue) {
  std::lock_guard lock(mu_);
  issue_ = std::move(issue);
}

namespace {
void emit(AccessContext& ctx, const Json& payload) {
  try {
    ctx.events.emit(kStateEvent, payload);
  } catch (...) {
    // A lost announcement must not undo the save; the page can still ask.
  }
}
}  // namespace

std::optional<std::string> bookmark_message(bool failed) {
  if (failed) return std::string(kBookmarkFailedPicked);
  return std::nullopt;
}

std::optional<std::string> save_folder_access(AccessContext& ctx, const std::string& path,
                                              const std::optional<std::string>& handle,
                                              const std::optional<std::string>& handle_error) {
  std::optional<std::string> message;
  // A failed store hides `handle_error`. When only the handle failed, the path is already saved by
  // the time the issue is reported.
  if (auto failure = store_last_vault(ctx.settings, path, handle)) {
    message = "E-FOLDER-ACCESS: The folder's access could not be saved: " + *failure;
  } else if (handle_error) {
    message = "E-FOLDER-ACCESS: " + *handle_error;
  } else {
    ctx.access.set(std::nullopt);
    // The empty payload tells listeners that no issue is left.
    emit(ctx, Json());
    return std::nullopt;
  }
  report_folder_access(ctx, path, *message);
  return message;
}

void report_folder_access(AccessContext& ctx, const std::string& path, const std::string& message) {
  FolderAccessIssue issue{path, message};
  ctx.access.set(issue);
  emit(ctx, issue.to_json());
}

std::optional<std::string> retry_folder_access(AccessContext& ctx) {
  auto issue = ctx.access.issue();
  if (!issue) return std::nullopt;
  // A refusal leaves the issue, the settings and the listeners untouched, so a later retry can
  // still succeed.
  if (!ctx.authority.is_granted_folder(issue->path)) return std::string(kRetryNotGranted);
  auto handle = make_bookmark(issue->path);
  std::optional<std::string> handle_error;
  if (!handle) handle_error = kBookmarkFailedRetry;
  return save_folder_access(ctx, issue->path, handle, handle_error);
}

std::optional<authority::FolderGrant> reopen_last_vault(AccessContext& ctx,
                                                        const std::optional<std::string>& app_data) {
  const auto bookmark = ctx.settings.read_text(kLastVaultBookmark);
  if (bookmark) {
    if (auto folder = resolve_bookmark(*bookmark)) {
      // With a bookmark for /P, a saved /P/Hamlet is reopened as /P/Hamlet, while a saved /Other
      // gives /P.
      const std::string chosen = inner_folder(ctx.settings.read_text(kLastVault), *folder);
      // The program's own folder is never the Plays folder, whatever was saved.
      auto canon = authority::canonical_form(chosen);
      if (canon.ok() && authority::inside_any_folder({app_data}, canon.path)) {
        report_folder_access(ctx, chosen, kChooseAgain);
        return std::nullopt;
      }
      // The answer is dropped on purpose: a failed save is recorded as an issue but does not keep
      // the folder from being granted.
      save_folder_access(ctx, chosen, *bookmark, std::nullopt);
      auto grant = ctx.authority.grant_folder(chosen);
      if (!grant.ok()) return std::nullopt;
      return grant.grant;
    }
  }
  const auto last = ctx.settings.read_text(kLastVault);
  // If the path still has a canonical form, the report further down replaces this one, so two
  // events go out.
  if (bookmark && last) report_folder_access(ctx, *last, kSavedFolderGone);
  if (!last) return std::nullopt;
  auto canon = authority::canonical_form(*last);
  if (!canon.ok()) return std::nullopt;
  // A plain path never grants anything, not even inside app data: that folder
  // holds settings, journals and crash records the page must not open.
  report_folder_access(ctx, *last, kChooseAgain);
  return std::nullopt;
}

}  // namespace vorlandine::folder_access
