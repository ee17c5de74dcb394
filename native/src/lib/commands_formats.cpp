/*
 * Lists, saves, trashes, imports and exports the writer's format files, and opens the folder that
 * holds them. The stored formats are reached through the host's app data folder, which is looked
 * up on each call. Import and export first need a file from a dialog, so both go through
 * after_dialog, which shows it on a blocking thread and then runs the file work on the runtime.
 * Errors become a CommandError or a failed reply with a text for the page.
 */
#include "formats/user_formats.hpp"
#include "lib/commands_stores.hpp"
#include "vault/core.hpp"
#include "vault/file_ops.hpp"
#include "vault/io_error.hpp"

namespace vorlandine {

namespace {

Json format_json(const formats::UserFormatFile& f) {
  Json j;
  j["fileName"] = f.file_name;
  j["content"] = f.content;
  return j;
}

// Shows a dialog on the blocking pool and answers from a command worker.
void after_dialog(FolderHost& host, dialogs::Request request, Responder reply,
                  std::function<Json(const std::optional<std::string>&)> then) {
  // The request, the reply and the follow-up step are held by value, since the command's handler
  // returns before the dialog closes.
  host.runtime.spawn_blocking([&host, request = std::move(request), reply, then = std::move(then)] {
    std::optional<std::string> chosen;
    try {
      chosen = host.dialogs.show(request);
    } catch (const std::exception& e) {
      // A dialog that cannot be shown is an error for the page, while a cancelled one answers null
      // further down.
      reply.fail(e.what());
      return;
    }
    host.runtime.spawn([chosen, reply, then] {
      try {
        // Only a local path counts as a choice.
        if (!chosen || chosen->empty() || chosen->front() != '/') reply.ok(Json());
        else reply.ok(then(chosen));
      } catch (const CommandError& e) {
        // The follow-up step reports a failed read or write by throwing, and this turns it into
        // the reply.
        reply.fail(e.what());
      }
    });
  });
}

}  // namespace

void add_formats_commands(CommandTable& t, FolderHost& host) {
  t.add("list_user_formats", Runs::task, [&host](Args&) {
    Json out = Json::array();
    for (const auto& f : formats::list_user_formats(host.app_data())) out.push_back(format_json(f));
    return out;
  });
  t.add("save_user_format", Runs::task, [&host](Args& a) {
    auto name = a.text("fileName");
    auto content = a.take_text("content");
    if (auto failed = formats::save_user_format(host.app_data(), name, content)) throw CommandError(*failed);
    return Json();
  });
  t.add("trash_user_format", Runs::task, [&host](Args& a) {
    auto name = a.text("fileName");
    if (auto failed = formats::trash_user_format(host.app_data(), name)) throw CommandError(*failed);
    return Json();
  });
  t.add_deferred("import_format_file", Runs::task, [&host](Args&, Responder reply) {
    dialogs::Request request;
    request.kind = dialogs::Kind::OpenFile;
    request.title = "Import a Format";
    request.filters.push_back({"Format file", {"json"}});
    // This step runs only for a non-empty local path, so the path can be used without another
    // check.
    after_dialog(host, std::move(request), reply, [](const std::optional<std::string>& path) {
      auto got = formats::read_format_import(*path);
      if (!got.ok()) throw CommandError(vault::describe_io_error(got.take_error()));
      return format_json(*got);
    });
  });
  t.add_deferred("export_format_file", Runs::task, [&host](Args& a, Responder reply) {
    auto suggested = a.text("suggestedName");
    auto content = a.take_text("content");
    // Content that fails the check is refused before the dialog, so the writer is not asked to
    // name a file that would not be written.
    if (auto bad = formats::check_format_content(content)) {
      reply.fail(*bad);
      return;
    }
    auto request = dialogs::save_request("Export Format", suggested, "format.json", "Format file", "json");
    after_dialog(host, std::move(request), reply, [content](const std::optional<std::string>& path) {
      auto written = vault::write_atomically(*path, content);
      if (!written.ok()) throw CommandError(vault::describe_io_error(written.take_error()));
      // The page gets the path that was written, with bytes that are not UTF-8 replaced so that it
      // fits in JSON.
      return Json(vault::utf8_lossy(*path));
    });
  });
  t.add("open_formats_folder", Runs::task, [&host](Args&) {
    auto dir = formats::formats_dir(host.app_data());
    if (!dir) throw CommandError("unknown path");
    // If the folder cannot be opened here, its error is the answer and the system handler is never
    // called.
    auto made = dir->open_folder({}, true);
    if (!made.ok()) throw CommandError(vault::describe_io_error(made.take_error()));
    if (auto failed = host.open_with_system(dir->path())) throw CommandError(*failed);
    return Json();
  });
}

}  // namespace vorlandine
