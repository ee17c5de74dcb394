// Print through the real program: the desktop's print window over ours, and a job that GTK
// draws into a file holding every page of the PDF the page handed over.
#include <gtest/gtest.h>

#include <thread>

#include "../../tests/desktop_harness.hpp"
#include "platform/print.hpp"

namespace vorlandine::testing_desktop {
namespace {

// Two levels above the program's file: for /b/bin/app this is /b.
fs::path build_dir() { return fs::path(VORLANDINE_EXE).parent_path().parent_path(); }

// A PDF of `pages` Letter pages, each with one line of text, as Base64.
std::string pdf_base64(int pages) {
  // An object's number is its place in this list, from 1: catalog 1, page tree 2, font 3, then
  // each page followed by its text. Page i is object 4 + 2i and its text 5 + 2i, so three pages
  // are 4, 6 and 8 with texts 5, 7 and 9. Pushing in another order breaks these references.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  for (int i = 0; i < pages; ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
    std::string text = "BT /F1 12 Tf 108 700 Td (PAGE " + std::to_string(i + 1) + ") Tj ET";
    // The length counts the text alone, without the newline before endstream.
    objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so the offset points at the first digit of its number,
    // as the cross-reference table needs.
    at.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // The count includes the free entry 0, so nine objects make ten entries.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (auto a : at) {
    char line[24];
    // A table entry must be exactly 20 bytes, the space before the newline included; the buffer
    // also holds the closing null.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", a);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < pdf.size(); i += 3) {
    // Three bytes make 24 bits, cut into four letters of six bits. Without the casts a byte above
    // 127 could turn negative and spoil the others.
    unsigned v = (unsigned char)pdf[i] << 16 | (unsigned char)pdf[i + 1] << 8 | (unsigned char)pdf[i + 2];
    for (int s : {18, 12, 6, 0}) out += abc[(v >> s) & 63];
  }
  if (i < pdf.size()) {
    // One byte left over gives two letters and two equals signs, two bytes give three letters and
    // one. A size that divides by three adds nothing.
    unsigned v = (unsigned char)pdf[i] << 16 | (i + 1 < pdf.size() ? (unsigned char)pdf[i + 1] << 8 : 0);
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    out += i + 1 < pdf.size() ? abc[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

struct PrintWindow : ::testing::Test {
  Xvfb x;
  fs::path home = make_temp_dir("print");
  ~PrintWindow() override {
    // With an error code passed in, a failed removal cannot throw out of the destructor.
    std::error_code ec;
    fs::remove_all(home, ec);
  }
  // A fatal gtest assertion needs a function returning void, so a failed start is thrown instead
  // and carries the program's error output.
  std::unique_ptr<RunningProgram> start() {
    auto p = std::make_unique<RunningProgram>(x, home, RunningProgram::Options{});
    if (!p->connect()) throw std::runtime_error("the program never reached its driver: " + p->stderr_text());
    if (!p->wait_painted()) throw std::runtime_error("the page never painted: " + p->stderr_text());
    return p;
  }
};

TEST_F(PrintWindow, AJobGtkDrawsIntoAFileHoldsEveryPageOfThePdf) {
  auto p = start();
  const fs::path out = home / "printed.pdf";
  // The target file has to be set before the job starts, so this call comes ahead of print_export.
  ASSERT_TRUE(p->call("print-to-file", {{"path", out.string()}})["ok"].get<bool>());
  json answer = p->call("eval", {{"script", "return await window.__VORLANDINE_NATIVE__.invoke('print_export', "
                                             "{ jobTitle: 'Salt Road', base64: '" + pdf_base64(3) + "' });"}},
                        std::chrono::seconds(60));
  ASSERT_TRUE(answer.value("ok", false)) << answer;
  EXPECT_TRUE(answer["value"].is_null()) << answer;
  ASSERT_TRUE(fs::exists(out)) << p->stderr_text();
  EXPECT_EQ(platform::pdf_page_count(out.string()), 3);
}

TEST_F(PrintWindow, PrintShowsTheDesktopsPrintWindowOverOursAndCancelPrintsNothing) {
  auto p = start();
  // Looks up to 600 times with 50 ms between, so about 30 seconds or more; running out does not
  // fail the test here.
  for (int i = 0; i < 600 && !p->eval("return !!document.querySelector('[data-testid=\"welcome-screen\"]');").get<bool>(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The promise is not awaited: it stays open while the print window is up, and the test must go
  // on to cancel it. Its outcome is left in window.__printed, where 'waiting' differs from both a
  // null result and an error text.
  p->eval(R"JS(
    window.__printed = 'waiting';
    window.__VORLANDINE_NATIVE__.invoke('print_export', { jobTitle: 'Salt Road', base64: ')JS" + pdf_base64(2) + R"JS(' })
      .then((v) => { window.__printed = v; }, (e) => { window.__printed = 'error: ' + String(e); });
  )JS");
  json shown;
  for (int i = 0; i < 600; ++i) {
    shown = p->call("print-windows")["shown"];
    // The empty check comes first because shown[0] needs an element. A window that is listed but
    // not yet drawn keeps the loop going.
    if (!shown.empty() && shown[0]["drawn"].get<bool>()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(shown.size(), 1u) << p->stderr_text();
  EXPECT_TRUE(shown[0]["modalOverMain"].get<bool>()) << shown;
  // A frame for the window to draw itself once it is on screen.
  p->eval("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
  // Kept under the build directory because the fixture deletes its home when the test ends.
  fs::create_directories(build_dir() / "screenshots");
  EXPECT_TRUE(p->call("screenshot", {{"path", (build_dir() / "screenshots" / "print-window.png").string()}, {"screen", true}})["ok"]
                  .get<bool>());
  EXPECT_EQ(p->call("print-windows-cancel")["cancelled"], 1);
  json printed;
  for (int i = 0; i < 600; ++i) {
    printed = p->call("eval", {{"script", "return window.__printed;"}})["value"];
    if (printed != "waiting") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A cancelled job resolves with null; a rejected one would show here as text starting with
  // 'error: '.
  EXPECT_TRUE(printed.is_null()) << printed;
}

}  // namespace
}  // namespace vorlandine::testing_desktop
