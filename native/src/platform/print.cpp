/*
 * Prints a finished PDF through a GTK print operation, with Poppler drawing the pages. The
 * caller's side packs the job into a Pending, queues it for the GTK main loop and blocks on a
 * future. The main-loop side opens the file and starts the operation, whose signals draw the
 * sheets and settle the answer. Ownership of the Pending passes from the caller to the idle
 * callback and then to the operation, which deletes it. Since print() waits for the main loop,
 * calling it on that loop's thread would block forever.
 */
#include "platform/print.hpp"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <poppler.h>

#include <algorithm>
#include <future>
#include <memory>

namespace vorlandine::platform {

namespace {

// Takes over the error: the message is copied out before the error is freed, so the caller must
// not use it again.
std::string take_message(GError* error, const char* otherwise) {
  std::string text = error && error->message ? error->message : otherwise;
  if (error) g_error_free(error);
  return text;
}

// The caller owns the returned document. On null, why holds the reason; on success it is left
// untouched.
PopplerDocument* open_pdf(const std::string& path, std::string* why) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri) {
    *why = take_message(error, "the print file has no address");
    return nullptr;
  }
  PopplerDocument* doc = poppler_document_new_from_file(uri, nullptr, &error);
  g_free(uri);
  if (!doc) *why = take_message(error, "the print file could not be read");
  return doc;
}

// Everything one job needs while it crosses threads. The two flags guard different things:
// answered protects the promise, which throws if set twice, and done protects the operation's
// reference, which may be dropped only once.
struct Pending {
  PrintJob job;
  std::optional<std::string> to_file;
  std::function<GtkWindow*()> parent;
  std::promise<PrintAnswer> answer;
  PopplerDocument* doc = nullptr;
  bool answered = false;
  bool done = false;

  // The first answer wins, so a caller with a more exact message can settle before a general path
  // does.
  void settle(PrintAnswer a) {
    if (answered) return;
    answered = true;
    answer.set_value(std::move(a));
  }
  ~Pending() {
    if (doc) g_object_unref(doc);
  }
};

void on_begin(GtkPrintOperation* op, GtkPrintContext*, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  // GTK asks for pages only after it knows how many there are, so the count is set in begin-print.
  gtk_print_operation_set_n_pages(op, poppler_document_get_n_pages(p->doc));
}

// Each sheet is the PDF's page at the paper's scale, centred: the PDF already holds the margins.
void on_draw(GtkPrintOperation*, GtkPrintContext* context, gint index, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  PopplerPage* page = poppler_document_get_page(p->doc, index);
  if (!page) return;
  double w = 0, h = 0;
  poppler_page_get_size(page, &w, &h);
  cairo_t* cr = gtk_print_context_get_cairo_context(context);
  const double cw = gtk_print_context_get_width(context), ch = gtk_print_context_get_height(context);
  if (w > 0 && h > 0) {
    // The smaller ratio makes the whole page fit. A 612 x 792 page on a 595 x 842 sheet gives
    // 0.972 and 1.063, so 0.972 is used; the drawing is 770 high and starts 36 points down.
    const double scale = std::min(cw / w, ch / h);
    cairo_save(cr);
    // Moving before scaling keeps the offset in sheet points; in the other order it would be
    // scaled as well.
    cairo_translate(cr, (cw - w * scale) / 2, (ch - h * scale) / 2);
    cairo_scale(cr, scale, scale);
    poppler_page_render_for_printing(page, cr);
    cairo_restore(cr);
  }
  g_object_unref(page);
}

// The paper of the first page, so a Letter or A4 play is not shrunk onto the other.
GtkPageSetup* page_setup_of(PopplerDocument* doc) {
  // The caller owns this setup. It keeps GTK's default paper when the first page is missing or has
  // no size.
  GtkPageSetup* setup = gtk_page_setup_new();
  PopplerPage* first = poppler_document_get_page(doc, 0);
  if (!first) return setup;
  double w = 0, h = 0;
  poppler_page_get_size(first, &w, &h);
  g_object_unref(first);
  if (w > 0 && h > 0) {
    GtkPaperSize* paper = gtk_paper_size_new_custom("vorlandine-page", "Play page", w, h, GTK_UNIT_POINTS);
    gtk_page_setup_set_paper_size(setup, paper);
    gtk_paper_size_free(paper);
    gtk_page_setup_set_top_margin(setup, 0, GTK_UNIT_POINTS);
    gtk_page_setup_set_bottom_margin(setup, 0, GTK_UNIT_POINTS);
    gtk_page_setup_set_left_margin(setup, 0, GTK_UNIT_POINTS);
    gtk_page_setup_set_right_margin(setup, 0, GTK_UNIT_POINTS);
  }
  return setup;
}

void settle_by(GtkPrintOperation* op, GtkPrintOperationResult result, Pending* p) {
  if (result == GTK_PRINT_OPERATION_RESULT_ERROR) {
    GError* error = nullptr;
    gtk_print_operation_get_error(op, &error);
    p->settle({PrintOutcome::unavailable, take_message(error, "the print job failed")});
  } else if (result == GTK_PRINT_OPERATION_RESULT_CANCEL) {
    p->settle({PrintOutcome::cancelled, ""});
  } else {
    p->settle({PrintOutcome::printed, ""});
  }
}

void on_done(GtkPrintOperation* op, GtkPrintOperationResult result, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  // The end can be reported by the signal and again by run_on_main; a second pass would drop a
  // reference that is no longer held.
  if (p->done) return;
  p->done = true;
  settle_by(op, result, p);
  g_object_unref(op);  // the operation's own reference; the Pending goes with it
}

gboolean run_on_main(gpointer data) {
  // Until release() below, an early return deletes the Pending. Such a return must settle first,
  // or the waiting thread would get a broken promise instead of an answer.
  std::unique_ptr<Pending> p(static_cast<Pending*>(data));
  std::string why;
  p->doc = open_pdf(p->job.pdf_path, &why);
  if (!p->doc || poppler_document_get_n_pages(p->doc) < 1) {
    p->settle({PrintOutcome::unavailable, p->doc ? "the print file has no pages" : why});
    return G_SOURCE_REMOVE;
  }
  GtkPrintOperation* op = gtk_print_operation_new();
  gtk_print_operation_set_job_name(op, p->job.title.empty() ? "Vorlandine" : p->job.title.c_str());
  // Lets the run return while the job is still in progress; "done" then arrives later from the
  // main loop.
  gtk_print_operation_set_allow_async(op, TRUE);
  // Puts the drawing origin at the corner of the sheet and not inside the margins, which the
  // centring in on_draw counts on.
  gtk_print_operation_set_use_full_page(op, TRUE);
  gtk_print_operation_set_unit(op, GTK_UNIT_POINTS);
  gtk_print_operation_set_embed_page_setup(op, TRUE);
  GtkPageSetup* setup = page_setup_of(p->doc);
  gtk_print_operation_set_default_page_setup(op, setup);
  g_object_unref(setup);

  GtkPrintOperationAction action = GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG;
  if (p->to_file) {
    // The same pages, drawn into a PDF file by GTK itself without a window.
    gtk_print_operation_set_export_filename(op, p->to_file->c_str());
    action = GTK_PRINT_OPERATION_ACTION_EXPORT;
  }

  // From here the operation owns the Pending and deletes it when it is finalized, so raw is valid
  // only while the operation lives.
  Pending* raw = p.release();
  g_object_set_data_full(G_OBJECT(op), "vorlandine-print", raw, [](gpointer d) { delete static_cast<Pending*>(d); });
  g_signal_connect(op, "begin-print", G_CALLBACK(on_begin), raw);
  g_signal_connect(op, "draw-page", G_CALLBACK(on_draw), raw);
  g_signal_connect(op, "done", G_CALLBACK(on_done), raw);
  GtkWindow* parent = raw->parent ? raw->parent() : nullptr;
  GError* error = nullptr;
  g_object_ref(op);  // held across the run: "done" may come inside it
  GtkPrintOperationResult result = gtk_print_operation_run(op, action, parent, &error);
  // Covers a run that ended without "done". The error from the run is settled first because its
  // text is the more direct one; the settle inside on_done then has no effect.
  if (result != GTK_PRINT_OPERATION_RESULT_IN_PROGRESS && !raw->done) {
    if (result == GTK_PRINT_OPERATION_RESULT_ERROR && error) {
      raw->settle({PrintOutcome::unavailable, error->message ? error->message : "the print job failed"});
    }
    on_done(op, result, raw);
  }
  if (error) g_error_free(error);
  // If on_done has already run, this may be the last reference and delete the Pending, so raw must
  // not be touched afterwards.
  g_object_unref(op);
  return G_SOURCE_REMOVE;
}

}  // namespace

PrintAnswer GtkPrinter::print(const PrintJob& job) {
  auto pending = std::make_unique<Pending>();
  pending->job = job;
  pending->parent = parent_;
  {
    // Copied under the lock, so a later change to to_file_ does not affect this job.
    std::lock_guard lock(mu_);
    pending->to_file = to_file_;
  }
  // The future is taken before the Pending is queued, because the main thread may finish and
  // delete it at any moment after that.
  auto answer = pending->answer.get_future();
  g_idle_add_full(G_PRIORITY_DEFAULT, run_on_main, pending.release(), nullptr);
  return answer.get();
}

// Lists visible GTK print dialogs only. The second value needs the dialog to be both modal and
// transient for main; the third needs it mapped and its GDK window viewable, which is stricter
// than the visible flag.
std::vector<ShownPrintWindow> shown_print_windows(GtkWindow* main) {
  std::vector<ShownPrintWindow> out;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    if (!GTK_IS_PRINT_UNIX_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
    GtkWindow* window = GTK_WINDOW(w->data);
    const char* title = gtk_window_get_title(window);
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window));
    out.push_back({title ? title : "", gtk_window_get_modal(window) && gtk_window_get_transient_for(window) == main,
                   gtk_widget_get_mapped(GTK_WIDGET(window)) && gw && gdk_window_is_viewable(gw)});
  }
  g_list_free(windows);
  return out;
}

// Answers each visible print dialog with Cancel, as its button would, and returns how many were
// answered; 0 means none was showing.
int cancel_print_windows() {
  int n = 0;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    if (!GTK_IS_PRINT_UNIX_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
    gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
    ++n;
  }
  g_list_free(windows);
  return n;
}

// No value means the file could not be opened. A document without pages gives 0 here, though
// run_on_main refuses to print one.
std::optional<int> pdf_page_count(const std::string& pdf_path) {
  std::string why;
  PopplerDocument* doc = open_pdf(pdf_path, &why);
  if (!doc) return std::nullopt;
  int n = poppler_document_get_n_pages(doc);
  g_object_unref(doc);
  return n;
}

}  // namespace vorlandine::platform
