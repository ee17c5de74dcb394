/*
 * Saves an exported file where the writer chooses, or writes it to a print folder and hands it on
 * for printing. Both commands check the Base64 first and then take an export slot, answering busy
 * when there is none. Saving moves from the task to the blocking pool for the dialog and back to
 * the runtime for the write, with the Responder carried along to answer at the end.
 */
#include "lib/commands_export.hpp"

#include <cstdio>

#include <filesystem>
#include <memory>

#include "export/export_file.hpp"

namespace vorlandine {

std::optional<std::string> export_start_folder(FolderHost& folders, const std::string& suggested) {
  // The open play's folder, or the folder of the script inside it that the name begins with.
  if (auto vault = vault::current_vault(folders.vaults); vault.ok() && *vault) {
    const auto slash = suggested.find_last_of('/');
    std::error_code ec;
    // "Act 1/Storm.pdf" has its slash at 5 and tries the folder "Act 1" inside the root. With no
    // slash, a leading one only, or a folder that does not exist, the root itself is used.
    if (slash != std::string::npos && slash > 0) {
      auto joined = authority::join_inside((*vault)->root, std::string_view(suggested).substr(0, slash), "folder");
      if (joined.ok() && std::filesystem::is_directory(joined.path, ec)) return joined.path;
    }
    if (std::filesystem::is_directory((*vault)->root, ec)) return (*vault)->root;
  }
  return folders.documents ? folders.documents() : std::nullopt;
}

void add_export_commands(CommandTable& t, ExportHost host) {
  auto h = std::make_shared<ExportHost>(std::move(host));

  t.add_deferred("save_export", Runs::task, [h](Args& a, Responder reply) {
    auto suggested = a.text("suggestedName");
    auto base64 = a.take_text("base64");
    auto kind_text = a.text("kind");
    auto kind = exports::export_kind(kind_text);
    if (!kind) {
      reply.fail(exports::unknown_kind_text(kind_text));
      return;
    }
    // Checked now, so a fault is told before the dialog; decoded only into the file.
    if (auto fault = exports::check_export_base64(base64); !fault.empty()) {
      reply.fail(fault);
      return;
    }
    auto slot = exports::ExportSlot::take();
    if (!slot) {
      reply.fail(std::string(exports::kBusy));
      return;
    }
    // Shared so that the two closures pass a pointer along instead of copying a large text.
    auto text = std::make_shared<std::string>(std::move(base64));
    auto request = dialogs::save_request(kind->title, exports::proposed_name(suggested, *kind), kind->default_name,
                                         kind->filter_name, kind->extension,
                                         h->start_folder ? h->start_folder(suggested) : std::nullopt);
    // The closures carry the slot too, so it lives through both the dialog and the write.
    h->runtime.spawn_blocking([h, request = std::move(request), reply, text, slot] {
      std::optional<std::string> chosen;
      try {
        chosen = h->dialogs.show(request);
      } catch (const std::exception& e) {
        // The command's body has already returned by now, so a throw from the dialog has to be
        // turned into the answer here.
        reply.fail(e.what());
        return;
      }
      h->runtime.spawn([chosen, reply, text, slot] {
        // Only a local path counts as a choice.
        if (!chosen || chosen->empty() || chosen->front() != '/') {
          // Closing the dialog without a choice is no error: the page gets null.
          reply.ok(Json());
          return;
        }
        auto written = exports::write_export_base64(*chosen, *text);
        if (!written.error.empty()) reply.fail(written.error);
        else reply.ok(Json(written.path));
      });
    });
  });

  t.add("print_export", Runs::task, [h](Args& a) {
    auto title = a.text("jobTitle");
    const std::string base64 = a.take_text("base64");
    if (auto fault = exports::check_export_base64(base64); !fault.empty()) throw CommandError(fault);
    auto slot = exports::ExportSlot::take();
    if (!slot) throw CommandError(std::string(exports::kBusy));
    auto local = h->local_app_data ? h->local_app_data() : std::nullopt;
    if (!local) throw CommandError("unknown path");
    auto written = exports::write_print_file_base64(*local + "/print", title, base64);
    if (!written.error.empty()) throw CommandError(written.error);
    if (h->print) {
      auto printed = h->print(platform::PrintJob{written.path, title});
      // Any outcome but unavailable ends the call here, so the file is not opened in another app
      // after the print window has dealt with it.
      if (printed.outcome != platform::PrintOutcome::unavailable) return Json();
      std::fprintf(stderr, "Vorlandine could not print through the print window: %s\n", printed.why.c_str());
    }
    // No print window: a PDF app may still print it; with none, the writer is told what will.
    if (h->open_with_system(written.path)) throw CommandError(std::string(kNothingPrints));
    return Json();
  });
}

}  // namespace vorlandine
