#pragma once
// Printing a finished PDF through the desktop's print window. The pages are the PDF's
// own, drawn page by page, so what prints is what was exported.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace vorlandine::platform {

struct PrintJob {
  std::string pdf_path;  // absolute
  std::string title;
};

enum class PrintOutcome { printed, cancelled, unavailable };

struct PrintAnswer {
  PrintOutcome outcome = PrintOutcome::unavailable;
  std::string why;  // for unavailable: what stood in the way, for the log
};

class Printer {
 public:
  virtual ~Printer() = default;
  // Blocks its caller until the job is sent or given up; never call on the main thread.
  virtual PrintAnswer print(const PrintJob& job) = 0;
};

// GtkPrintOperation on the GTK main thread, modal over the parent. With a file set, GTK
// draws the job into that PDF file without a window (the tests' road).
class GtkPrinter : public Printer {
 public:
  void set_parent(std::function<GtkWindow*()> parent) { parent_ = std::move(parent); }
  void send_to_file(std::optional<std::string> pdf_out) {
    std::lock_guard lock(mu_);
    to_file_ = std::move(pdf_out);
  }
  PrintAnswer print(const PrintJob& job) override;

 private:
  std::function<GtkWindow*()> parent_;
  std::mutex mu_;
  std::optional<std::string> to_file_;
};

// The print windows showing now, for the test driver: whether each is modal over `main`.
struct ShownPrintWindow {
  std::string title;
  bool modal_over_main = false;
  bool drawn = false;  // mapped and viewable: on screen for a writer to see
};
std::vector<ShownPrintWindow> shown_print_windows(GtkWindow* main);
// Answers every print window showing now as the writer's Cancel; how many there were.
int cancel_print_windows();

// The number of pages of a PDF file as the printer reads it; none when it cannot be read.
std::optional<int> pdf_page_count(const std::string& pdf_path);

}  // namespace vorlandine::platform
