/*
 * Builds file dialog requests and shows them through GTK while the calling thread waits. The
 * caller packs the request and a promise into a heap object, hands it to the main loop and blocks
 * on the future. The main thread opens the dialog and returns to its loop; the response handler
 * later fulfils the promise, which wakes the caller. Waiting on the main thread itself would
 * deadlock, since its loop has to run both steps.
 */
#include "platform/dialogs.hpp"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <future>
#include <memory>

namespace vorlandine::dialogs {

Request pick_folder_request(const std::optional<std::string>& start, const std::optional<std::string>& message) {
  Request r;
  r.kind = Kind::PickFolder;
  r.title = message;
  struct stat st {};
  // stat follows symbolic links, so a link to a folder counts; for a missing path or a plain file,
  // start stays unset.
  if (start && ::stat(start->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) r.start = start;
  return r;
}

Request save_request(std::string title, const std::string& suggested, const std::string& default_name,
                     std::string filter_name, std::string extension, const std::optional<std::string>& start) {
  Request r;
  struct stat st {};
  if (start && ::stat(start->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) r.start = start;
  r.kind = Kind::SaveFile;
  r.title = std::move(title);
  // Either separator ends a folder part: "a/b.txt" and "a\b.txt" both give "b.txt", while "a/"
  // leaves an empty name and falls back to default_name.
  auto slash = suggested.find_last_of("/\\");
  std::string last = slash == std::string::npos ? suggested : suggested.substr(slash + 1);
  r.proposed_name = last.empty() ? default_name : last;
  r.filters.push_back({std::move(filter_name), {std::move(extension)}});
  return r;
}

namespace {

struct Pending {
  Request request;
  std::function<GtkWindow*()> parent;
  std::promise<std::optional<std::string>> answer;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back the ownership that show released, so the Pending is freed when this handler
  // returns.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
      // Null for a location with no local path, which leaves the answer empty, just like a cancel.
      if (char* local = g_file_get_path(file)) {
        path = local;
        g_free(local);
      }
      g_object_unref(file);
    }
  }
  // Set on cancel too: a promise destroyed unfulfilled would make the waiting get() throw.
  pending->answer.set_value(std::move(path));
  g_object_unref(dialog);
}

gboolean open_on_main(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  const Request& r = pending->request;
  GtkFileChooserAction action = r.kind == Kind::PickFolder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                : r.kind == Kind::OpenFile ? GTK_FILE_CHOOSER_ACTION_OPEN
                                                           : GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkWindow* parent = pending->parent ? pending->parent() : nullptr;
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      r.title ? r.title->c_str() : nullptr, parent, action, nullptr, nullptr);
  // Keys typed for the file name must never reach the script behind the dialog.
  if (parent) gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  if (r.start) gtk_file_chooser_set_current_folder(chooser, r.start->c_str());
  if (r.proposed_name) gtk_file_chooser_set_current_name(chooser, r.proposed_name->c_str());
  if (r.kind == Kind::SaveFile) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  for (const auto& f : r.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
    // The chooser takes over the filter's floating reference, so no unref follows.
    gtk_file_chooser_add_filter(chooser, filter);
  }
  g_signal_connect(native, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
  // Runs once; a repeat would open a second dialog on the same Pending.
  return G_SOURCE_REMOVE;
}

}  // namespace

std::optional<std::string> GtkDialogs::show(const Request& request) {
  auto pending = std::make_unique<Pending>();
  pending->request = request;
  pending->parent = parent_;
  // Taken before release() empties the pointer; the future's shared state outlives the Pending.
  auto answer = pending->answer.get_future();
  // An idle source always runs on the thread that runs the GTK main loop.
  g_idle_add_full(G_PRIORITY_DEFAULT, open_on_main, pending.release(), nullptr);
  return answer.get();
}

}  // namespace vorlandine::dialogs
