// The lines on screen are the printed lines: the long play of the shared generator opened in the
// real window, its lines read from the DOM's line boxes block by block, held to the layout
// engine's lines and rows (the two halves of its dual dialogue on one row) and to
// `pdftotext -layout` of the PDF the window exports.
#include <gtest/gtest.h>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

struct PrintedLines : FreshHome {
  PrintedLines() : FreshHome("printed-lines") {}
};

const std::string kTitle = "The Harbour Clock";
// Three levels above the program's file, one more than the build directory; the page's sources and
// the search for the generator start from here.
const fs::path kRepo = fs::path(VORLANDINE_EXE).parent_path().parent_path().parent_path();

// The shared generator beside the clone, or beside one of its parents (a worktree).
std::optional<fs::path> generator() {
  // For a clone at /a/b/repo this tries /a/b/shared, then /a/shared, and so on upwards. The root
  // is its own parent, so without the break below the loop would never end.
  for (fs::path up = kRepo; !up.empty(); up = up.parent_path()) {
    if (fs::exists(up / "../shared/bench/gen-play.mjs")) return fs::weakly_canonical(up / "../shared/bench/gen-play.mjs");
    if (up == up.parent_path()) break;
  }
  return std::nullopt;
}

// Runs a tool to its end, its errors kept in `errors`; a tool still running at the limit is stopped.
bool run(const std::vector<std::string>& argv, const fs::path& errors, std::chrono::seconds limit) {
  pid_t pid = spawn(argv, {}, errors.string());
  const auto code = wait_exit(pid, limit);
  if (!code) {
    // A negative pid signals the whole process group, which matters for tools started through a
    // shell or npx. The second wait collects the stopped process.
    kill(-pid, SIGKILL);
    wait_exit(pid, std::chrono::seconds(5));
  }
  // An empty optional equals no value, so a tool that ran out of time counts as failed even after
  // it was stopped and collected.
  return code == 0;
}

// Every top-level block's lines, from where each character's box stands; the furniture's words
// (headers, the re-printed cue) are not the script's and are left out. Blocks the page view hides
// draw no box. Laid out whole for the read: away from the screen a long play skips its blocks.
const std::string kScreenLines = R"JS(
await document.fonts.ready;
const ed = document.querySelector('.paneroot .play-editor');
const page = ed.closest('.play-page');
const skipping = page.classList.contains('skips-offscreen');
page.classList.remove('skips-offscreen');
const range = document.createRange();
const out = [];
const tops = [];
const pitches = [];
try {
  for (const block of ed.querySelectorAll(':scope > [data-pl]')) {
    if (block.getClientRects().length === 0) {
      tops.push(null);
      continue;
    }
    tops.push(block.getBoundingClientRect().top);
    const pitch = parseFloat(getComputedStyle(block).lineHeight) || 16;
    const walk = document.createTreeWalker(block, NodeFilter.SHOW_TEXT, {
      acceptNode: (n) => (n.parentElement.closest('.pgchrome') ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT),
    });
    const lines = [];
    let line = '';
    let top = null;
    for (let n = walk.nextNode(); n; n = walk.nextNode()) {
      for (let i = 0; i < n.data.length; i++) {
        range.setStart(n, i);
        range.setEnd(n, i + 1);
        // A letter that opens a line can also answer an empty box at the end of the line before.
        const boxes = [...range.getClientRects()];
        const box = boxes.find((b) => b.width > 0) ?? boxes[boxes.length - 1];
        // What is not drawn (a note in page view) is not on the line.
        if (!box) continue;
        if (top !== null && box.top > top + pitch / 2) {
          lines.push(line);
          line = '';
        }
        if (top === null || box.top > top + pitch / 2) top = box.top;
        line += n.data[i];
      }
    }
    lines.push(line);
    out.push(lines);
    if (block.dataset.pl === 'dialogue') pitches.push(block.getBoundingClientRect().height / lines.length);
  }
} finally {
  if (skipping) page.classList.add('skips-offscreen');
}
// The line pitch as the screen draws it, zoom and all.
pitches.sort((a, b) => a - b);
return { lines: out, tops, pitch: pitches[pitches.length >> 1] ?? 16 };
)JS";

TEST_F(PrintedLines, TheEditorsLinesAreTheEnginesAndThePdfsOnTheLongPlay) {
  const auto gen = generator();
  // A machine without the shared generator skips the test instead of failing it; every later step
  // depends on the play it writes.
  if (!gen) GTEST_SKIP() << "shared/bench/gen-play.mjs is not beside the repository";
  const fs::path play = home / "play-200.fountain";
  ASSERT_TRUE(run({"node", gen->string(), "200", play.string()}, home / "gen.txt", std::chrono::seconds(60)));

  // An empty string means success, otherwise it tells what went wrong. The program has closed
  // again by the time this returns, so the script can be replaced below without a running editor
  // holding the old text.
  const std::string made = make_play_then_close(x, home, kTitle);
  ASSERT_TRUE(made.empty()) << made;
  const fs::path script = home / "Documents/Plays" / kTitle / (kTitle + ".fountain");
  ASSERT_TRUE(fs::exists(script));
  // The generated play takes the place of the new play's script under the same name, so the next
  // start opens it as the writer's own play.
  fs::copy_file(play, script, fs::copy_options::overwrite_existing);

  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect() && program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);
  const std::string opened = play_at_start(writer, kTitle, "document.querySelector('.paneroot .play-editor .pl-action')", std::chrono::seconds(30),
                                           std::chrono::seconds(60));
  ASSERT_TRUE(opened.empty()) << opened;
  // Laid out to its last sheet: the furniture after the last block is drawn.
  ASSERT_TRUE(writer.wait_for("document.querySelector('.paneroot .play-editor .pgchrome__fill') && "
                              "document.querySelectorAll('.paneroot .play-editor > .pgchrome').length > 150",
                              std::chrono::seconds(90)));
  // The comparison further down reads this script from disk while the screen shows the editor's
  // copy, so the lines are read only once the status says the two are saved.
  ASSERT_TRUE(writer.wait_for("document.querySelector('.statusbar__save')?.textContent.startsWith('Saved')", std::chrono::seconds(30)));

  // The answer holds the lines of drawn blocks, a top for every block (null for a hidden one) and
  // the median line height of the dialogue blocks. A new line starts when a letter's box is more
  // than half a pitch lower: at a pitch of 16, a drop of 8 stays on the line and 9 begins the
  // next. Asking for a box per letter is slow on a long play, hence the wide limit.
  json lines = program.call("eval", {{"script", kScreenLines}}, std::chrono::seconds(240));
  ASSERT_TRUE(lines.value("ok", false)) << lines.dump().substr(0, 400);
  const fs::path screen = home / "screen.json";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // comparison tool opens it.
  std::ofstream(screen) << lines["value"].dump();
  // Scrolled only after the lines are read, for the picture. The index counts from 0, and a play
  // with fewer than 701 such blocks is left where it stands.
  program.eval("document.querySelectorAll('.paneroot .play-editor > .pl-dialogue')[700]?.scrollIntoView({ block: 'center' }); return true;");
  writer.screenshot("printed-lines-light");

  const fs::path pdf = home / "out" / (kTitle + ".pdf");
  fs::create_directories(pdf.parent_path());
  // The save dialog's answer must be lined up before the export asks for a path, and its folder is
  // made first.
  ASSERT_TRUE(program.call("script-dialogs", {{"answers", json::array({pdf.string()})}}).value("ok", false));
  // The click puts the caret in the editor, so the shortcut that follows is pressed with the play
  // in focus.
  ASSERT_TRUE(writer.click_end_of(".paneroot .play-editor .pl-action"));
  writer.chord({XK_Control_L}, XK_E);
  ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Export PDF…')"));
  ASSERT_TRUE(writer.click_button("Export PDF…"));
  // Looks for the file every 200 ms for up to two minutes; the check after the loop tells a landed
  // export from a timeout.
  for (auto end = Clock::now() + std::chrono::seconds(120); !fs::exists(pdf) && Clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(fs::exists(pdf)) << "the export did not land";
  // Dark desk, the same sheets.
  program.eval("document.documentElement.dataset.theme = 'dark';"
               " document.querySelectorAll('.paneroot .play-editor > .pl-dialogue')[700]?.scrollIntoView({ block: 'center' }); return true;");
  writer.screenshot("printed-lines-dark");

  const fs::path text = home / "out" / "play.txt";
  ASSERT_TRUE(run({"pdftotext", "-layout", pdf.string(), text.string()}, home / "pdftotext.txt", std::chrono::seconds(60)));

  const fs::path report = home / "agreement.json", errors = home / "agreement-errors.txt";
  // The first argument after the command text becomes $0, here the page folder, and the rest are
  // $1 to $4: script, screen lines, PDF text and report. Passed this way, the spaces in "The
  // Harbour Clock" need no further quoting. With exec the shell is replaced, so the process waited
  // for is npx itself.
  ASSERT_TRUE(run({"/bin/sh", "-c", "cd \"$0\" && exec npx tsx src/layout/test-support/line-agreement.ts \"$1\" dg-modern \"$2\" \"$3\" > \"$4\"",
                   (kRepo / "page").string(), script.string(), screen.string(), text.string(), report.string()},
                  errors, std::chrono::seconds(120)))
      << read_text(errors);
  // With exceptions turned off, broken JSON gives a discarded value that is not an object, and the
  // next check prints the raw report.
  json r = json::parse(read_text(report), nullptr, false);
  ASSERT_TRUE(r.is_object()) << read_text(report);
  // The floor of 1 avoids dividing by zero when the report counts no lines. These percentages are
  // only printed: 199 of 200 would read 99.50% and still fail below.
  const double on_screen = 100.0 * r.value("screenSame", 0) / std::max(1, r.value("engineWordLines", 1));
  const double in_pdf = 100.0 * r.value("pdfSame", 0) / std::max(1, r.value("engineLines", 1));
  std::fprintf(stderr, "the %d-page play: %d of the engine's %d lines of words on screen as they are (%.2f%%); %d of its %d lines in the PDF (%.2f%%)\n",
               r.value("pages", 0), r.value("screenSame", 0), r.value("engineWordLines", 0), on_screen, r.value("pdfSame", 0),
               r.value("engineLines", 0), in_pdf);
  // The two defaults differ on purpose of the comparison: a report lacking both keys gives -1
  // against -2 and fails, where equal defaults would pass.
  EXPECT_EQ(r.value("screenSame", -1), r.value("engineWordLines", -2)) << "not on screen: " << r["screenMissing"] << "\non screen instead: " << r["screenExtra"];
  // The check before finds every engine line on screen; this one also fails when the screen has
  // lines beyond those.
  EXPECT_EQ(r.value("screenLines", -1), r.value("engineWordLines", -2));
  // The PDF is held to engineLines, the screen to engineWordLines, so the two totals need not be
  // equal.
  EXPECT_EQ(r.value("pdfSame", -1), r.value("engineLines", -2)) << "not in the PDF: " << r["pdfMissing"];
  std::fprintf(stderr, "%d of the %d steps from one block to the next on a sheet as many rows on screen as in the engine\n", r.value("rowsSame", 0),
               r.value("rowsCompared", 0));
  // Without this floor, a report that compared no rows would pass the next check as 0 equal to 0.
  EXPECT_GT(r.value("rowsCompared", 0), 1000);
  EXPECT_EQ(r.value("rowsSame", -1), r.value("rowsCompared", -2)) << "rows that differ: " << r["rowsDiffering"];
}

// Japanese and Chinese, each wide letter two cells, and Arabic, each letter one: the editor's lines
// end where the engine's do.
const std::string kWidePlay =
    "INT. HARBOUR - NIGHT\n\n"
    "\u6e2f\u306e\u6642\u8a08\u304c\u771f\u591c\u4e2d\u3092\u6253\u3064\u3002\u9727\u304c\u6674\u308c\u308b\u307e\u3067\u5f85\u3061\u307e\u3059\u3002"
    "\u6e2f\u306e\u6642\u8a08\u304c\u771f\u591c\u4e2d\u3092\u6253\u3064\u3002\u9727\u304c\u6674\u308c\u308b\u307e\u3067\u5f85\u3061\u307e\u3059\u3002\n\n"
    "MARA\n"
    "\u6211\u4eec\u5728\u65e7\u7801\u5934\u89c1\u9762\uff0c\u7b49\u5230\u96fe\u6563\u4e86\u518d\u8d70\u3002"
    "\u4f60\u8bf4\u8fc7\u4f1a\u5728\u706f\u5854\u4e0b\u7b49\u6211\u3002\u6211\u4eec\u5728\u65e7\u7801\u5934\u89c1\u9762\u3002\n\n"
    "TOMAS\n"
    "Then the ferry: \u6771\u4eac\u884c\u304d\u306e\u6700\u7d42\u4fbf leaves at 23:40, and nobody waits for it.\n\n"
    // Arabic with lam-alef, which the face would join into one cell.
    "MARA\n"
    "\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064a\u0643\u0645\u060c \u0644\u0627 \u0623\u0639\u0631\u0641 \u0625\u0644\u0649 \u0623\u064a\u0646 "
    "\u0630\u0647\u0628 \u0627\u0644\u0623\u0637\u0641\u0627\u0644. \u0642\u0627\u0644 \u0644\u0627 \u0644\u0627 \u0644\u0627\u060c \u062b\u0645 "
    "\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u0649 \u0627\u0644\u062c\u0645\u064a\u0639 \u0641\u064a \u0627\u0644\u0635\u0627\u0644\u0629 "
    "\u0627\u0644\u0643\u0628\u064a\u0631\u0629 \u0645\u0639 \u0627\u0644\u0623\u0647\u0644 \u0648\u0627\u0644\u0623\u0635\u062f\u0642\u0627\u0621.\n";

// Cells, not letters, decide where a line ends. In the ferry line "Then the ferry: " takes 16
// cells and the eight wide letters after it 16 more, so the text that follows starts 32 cells in,
// though only 24 letters came before.
TEST_F(PrintedLines, WideAndArabicLettersOnScreenTakeTheEnginesCells) {
  const std::string made = make_play_then_close(x, home, kTitle);
  ASSERT_TRUE(made.empty()) << made;
  const fs::path script = home / "Documents/Plays" / kTitle / (kTitle + ".fountain");
  ASSERT_TRUE(fs::exists(script));
  // Binary mode writes the UTF-8 bytes unchanged, and truncating leaves nothing of the script the
  // program made.
  std::ofstream(script, std::ios::binary | std::ios::trunc) << kWidePlay;

  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect() && program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);
  const std::string opened = play_at_start(writer, kTitle, "document.querySelector('.paneroot .play-editor .pl-dialogue')", std::chrono::seconds(30),
                                           std::chrono::seconds(60));
  ASSERT_TRUE(opened.empty()) << opened;
  // The fallback faces are fetched when a letter of theirs is first drawn; the lines are read once they are in.
  for (const char* face : {"Script Wide Fallback", "Script Mono Fallback"})
    ASSERT_TRUE(writer.wait_for(std::string("[...document.fonts].some((f) => f.family.includes('") + face + "') && f.status === 'loaded')",
                                std::chrono::seconds(60)))
        << face;
  // A face that has just loaded can still move the lines, so the dialogue must stand still before
  // its boxes are read.
  ASSERT_TRUE(writer.wait_still(".paneroot .play-editor .pl-dialogue"));

  json lines = program.call("eval", {{"script", kScreenLines}}, std::chrono::seconds(60));
  ASSERT_TRUE(lines.value("ok", false)) << lines.dump().substr(0, 400);
  // The engine gets its own copy of the text here, not the script in the Plays folder, so nothing
  // the program saves can alter what the screen is compared with.
  const fs::path screen = home / "screen.json", source = home / "wide.fountain", no_pdf = home / "none.txt";
  std::ofstream(screen) << lines["value"].dump();
  std::ofstream(source, std::ios::binary) << kWidePlay;
  // The tool is handed a text file in the PDF's place, here an empty one. This test exports
  // nothing and checks none of the PDF counts.
  std::ofstream(no_pdf) << "";
  writer.screenshot("wide-letters");

  const fs::path report = home / "agreement.json", errors = home / "agreement-errors.txt";
  ASSERT_TRUE(run({"/bin/sh", "-c", "cd \"$0\" && exec npx tsx src/layout/test-support/line-agreement.ts \"$1\" dg-modern \"$2\" \"$3\" > \"$4\"",
                   (kRepo / "page").string(), source.string(), screen.string(), no_pdf.string(), report.string()},
                  errors, std::chrono::seconds(120)))
      << read_text(errors);
  json r = json::parse(read_text(report), nullptr, false);
  ASSERT_TRUE(r.is_object()) << read_text(report);
  // Guards the equalities below against a report with few or no lines, which could agree without
  // showing anything.
  EXPECT_GT(r.value("engineWordLines", 0), 5);
  EXPECT_EQ(r.value("screenSame", -1), r.value("engineWordLines", -2)) << "not on screen: " << r["screenMissing"] << "\non screen instead: " << r["screenExtra"];
  EXPECT_EQ(r.value("screenLines", -1), r.value("engineWordLines", -2));
}

}  // namespace
}  // namespace vorlandine::testing_desktop
