// An export through the real program: the page's bytes as Base64 over the real
// channel, the save dialog's seam answering, the file written where it chose.
#include <gtest/gtest.h>

#include "../../tests/desktop_harness.hpp"

namespace vorlandine::testing_desktop {
namespace {

struct ExportWindow : ::testing::Test {
  Xvfb x;
  fs::path home = make_temp_dir("export");
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the whole test run.
  ~ExportWindow() override {
    std::error_code ec;
    fs::remove_all(home, ec);
  }
};

TEST_F(ExportWindow, SixtyFourMebibytesCrossTheChannelInOneCallAndAreSavedWhereTheDialogChose) {
  RunningProgram p(x, home, {});
  ASSERT_TRUE(p.connect()) << p.stderr_text();
  ASSERT_TRUE(p.wait_painted()) << p.stderr_text();
  const fs::path target = home / "out" / "Salt Road.pdf";
  fs::create_directories(target.parent_path());
  // Answers are used in call order: the first save gets the target path, the second gets null,
  // which stands for a cancelled dialog.
  ASSERT_TRUE(p.call("script-dialogs", {{"answers", json::array({target.string(), nullptr})}})["ok"].get<bool>());
  // The bytes become a string in pieces of 32,768, since one apply over the whole array would pass
  // too many arguments. They are joined before btoa, so no padding lands mid-text.
  json answer = p.call("eval", {{"script", R"JS(
    const t0 = performance.now();
    const size = 64 * 1024 * 1024;
    const bytes = new Uint8Array(size);
    for (let i = 0; i < size; i++) bytes[i] = (i * 31 + 7) & 255;
    const parts = [];
    for (let i = 0; i < size; i += 0x8000) parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
    const base64 = btoa(parts.join(''));
    const made = Math.round(performance.now() - t0);
    const native = window.__VORLANDINE_NATIVE__;
    const saved = await native.invoke('save_export', { suggestedName: 'a/b/Salt Road: draft.pdf', base64, kind: 'pdf' });
    const cancelled = await native.invoke('save_export', { suggestedName: '', base64: 'AAAA', kind: 'odt' });
    let refused = null;
    try { await native.invoke('save_export', { suggestedName: 'x', base64: 'AAAA', kind: 'PDF' }); } catch (e) { refused = String(e); }
    return { saved, cancelled, refused, made, ms: Math.round(performance.now() - t0) };
  )JS"}}, std::chrono::seconds(240));
  ASSERT_TRUE(answer.value("ok", false)) << answer;
  json r = answer["value"];
  // Both times count from the same start, so the second also includes making the data and the two
  // short calls after the save.
  std::fprintf(stderr, "64 MiB export: made in %d ms, through the channel and saved by %d ms\n", r.value("made", 0), r.value("ms", 0));
  EXPECT_EQ(r["saved"], target.string()) << r;
  EXPECT_TRUE(r["cancelled"].is_null()) << r;
  EXPECT_EQ(r["refused"], "cannot export a PDF file");
  ASSERT_EQ(fs::file_size(target), 64u * 1024 * 1024);
  std::ifstream in(target, std::ios::binary);
  // First, middle and last byte, worked out again from the page's formula: 7, 121 and 232. A
  // shifted or cut file would show here.
  for (std::size_t at : {std::size_t(0), std::size_t(12345678), std::size_t(64 * 1024 * 1024 - 1)}) {
    in.seekg(std::streamoff(at));
    EXPECT_EQ(static_cast<unsigned char>(in.get()), static_cast<unsigned char>((at * 31 + 7) & 255)) << at;
  }
  json shown = p.call("dialogs-shown")["shown"];
  // Three calls but two dialogs: the kind 'PDF' in capitals is refused before one is shown.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]["title"], "Export PDF");
  // The folders a/b are dropped and the colon becomes a space, hence two spaces in a row.
  EXPECT_EQ(shown[0]["proposedName"], "Salt Road  draft.pdf");
  EXPECT_EQ(shown[1]["proposedName"], "Script.odt");
}

}  // namespace
}  // namespace vorlandine::testing_desktop
