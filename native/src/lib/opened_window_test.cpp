// A file opened from the system's file manager while the program runs: the later start hands it
// over and ends, and the page takes it, learns what lies around it and reads it, all through the
// real host, as a writer would see it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

struct OpenedFile : FreshHome {
  OpenedFile() : FreshHome("opened-file") {}
};

// The play is made first, so the running window already has work open when the draft arrives. The
// second start shares `x` and `home` with the first: its exit code shows that it ended, and the
// sheet in the first window shows that the path got there.
TEST_F(OpenedFile, ALooseDraftHandedOverIsReviewedAsANewPlay) {
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);
  const std::string failed = writer.make_play("Low Water");
  ASSERT_TRUE(failed.empty()) << failed;

  // Drafts lies beside Documents, where the plays are kept, so this file belongs to no play.
  const fs::path draft = home / "Drafts/Draft.fountain";
  fs::create_directories(draft.parent_path());
  {
    // The inner block closes the stream, so the whole text is on disk before the later start is
    // given its path.
    std::ofstream out(draft);
    out << "Title: Draft\n\nEXT. MUDFLATS - DAWN\n\nThe gulls come back.\n";
  }
  // This start is never connected to or waited on for painting; it has to end by itself with code
  // 0 within 15 seconds.
  RunningProgram later(x, home, {.args = {draft.string()}, .driven = false});
  EXPECT_EQ(later.wait_exit_code(std::chrono::seconds(15)), 0) << later.stderr_text();

  // Finds the sheet by its label or by a subtitle naming the file. With no such dialog `find`
  // gives undefined, and the `?.` in the wait below turns that into "not yet" instead of a script
  // error.
  const std::string review =
      "[...document.querySelectorAll('[role=dialog]')].find((d) => d.getAttribute('aria-label') === 'Review Your Draft' || "
      "d.querySelector('.sheet__subtitle')?.textContent.includes('Draft.fountain'))";
  ASSERT_TRUE(writer.wait_for(review + "?.querySelector('.sheet__subtitle')?.textContent.includes('Draft.fountain')",
                              std::chrono::seconds(20)))
      << "no review of the handed-over draft; " << program.stderr_text();
  // The sheet drops in: a picture taken while it moves shows the desk through it.
  writer.wait_still(".sheet");
  writer.screenshot("opened-draft-review");
  // A toast of whatever kind fails this, while the Word test below looks for error toasts alone.
  EXPECT_FALSE(program.eval("return !!document.querySelector('.toast');").get<bool>()) << "the open was refused";
}

// A Word document as a word processor leaves it: a ZIP archive of XML parts, stored here.
std::string word_document(const std::string& body_xml) {
  // The CRC-32 lookup table that ZIP checksums use, built once on the first call. Entry 128 shows
  // the rule: seven shifts bring it down to 1, and the eighth step, finding the low bit set,
  // leaves 0xEDB88320.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; n++) {
      uint32_t c = n;
      for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // Starts from all ones and inverts at the end, as ZIP readers expect; an empty string gives 0.
  auto crc = [&](const std::string& s) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : s) c = table[(c ^ ch) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
  };
  // Appends the low `bytes` bytes of `v`, lowest first, as ZIP stores its numbers: 20 in two bytes
  // becomes 14 00. Higher bytes are dropped without a word, so a value must fit its field.
  auto le = [](std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; i++) out.push_back(char((v >> (8 * i)) & 0xFF));
  };
  const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  // The style ids differ from their names on purpose of the test: a paragraph refers to "Cue", and
  // only styles.xml ties that to "Character". `body_xml` goes in as it is and must already be
  // well-formed.
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
      {"word/document.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document " + w + "><w:body>" + body_xml + "</w:body></w:document>"},
      {"word/styles.xml", "<w:styles " + w + "><w:style w:styleId=\"Cue\"><w:name w:val=\"Character\"/></w:style>"
                          "<w:style w:styleId=\"Speech\"><w:name w:val=\"Dialogue\"/></w:style></w:styles>"},
  };
  // `zip` takes each part's header and data while `central` gathers the matching directory
  // records, which have to follow all the parts.
  std::string zip, central;
  for (const auto& [name, data] : parts) {
    // Taken before the header is written, because the directory must point at the header's first
    // byte: 0 for the first part, then 30 + 19 + its data size for the second.
    const uint32_t offset = uint32_t(zip.size());
    // The local header, 30 bytes before the name. Method 0 means stored, so the two sizes on the
    // next line are equal and the data follows the name unchanged.
    le(zip, 0x04034b50, 4), le(zip, 20, 2), le(zip, 0, 2), le(zip, 0, 2), le(zip, 0, 4);
    le(zip, crc(data), 4), le(zip, data.size(), 4), le(zip, data.size(), 4), le(zip, name.size(), 2), le(zip, 0, 2);
    zip += name + data;
    // The directory record repeats the checksum, sizes and name length, which must agree with the
    // local header, and ends its 46 fixed bytes with the offset.
    le(central, 0x02014b50, 4), le(central, 20, 2), le(central, 20, 2), le(central, 0, 2), le(central, 0, 2), le(central, 0, 4);
    le(central, crc(data), 4), le(central, data.size(), 4), le(central, data.size(), 4), le(central, name.size(), 2);
    le(central, 0, 2), le(central, 0, 2), le(central, 0, 2), le(central, 0, 2), le(central, 0, 4), le(central, offset, 4);
    central += name;
  }
  // Must be read before `central` is appended, or it would point past the directory instead of at
  // its start.
  const uint32_t start = uint32_t(zip.size());
  zip += central;
  // The closing record, by which a reader finds the directory: the entry count twice (3 here, one
  // disk), then the directory's size and start, and no comment.
  le(zip, 0x06054b50, 4), le(zip, 0, 2), le(zip, 0, 2), le(zip, parts.size(), 2), le(zip, parts.size(), 2);
  le(zip, central.size(), 4), le(zip, start, 4), le(zip, 0, 2);
  return zip;
}

// An empty style leaves the properties out, giving an unstyled paragraph. The text is not escaped,
// so it must hold no `<` or `&`.
std::string paragraph(const std::string& style, const std::string& text) {
  const std::string props = style.empty() ? "" : "<w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr>";
  return "<w:p>" + props + "<w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// The first file under `dir` whose name ends with `ending`, once there is one.
fs::path wait_for_file(const fs::path& dir, const std::string& ending, std::chrono::seconds limit = std::chrono::seconds(20)) {
  // Each round walks the tree afresh with a new error code, so a folder that does not exist yet,
  // or one that fails mid-walk, only costs another try. When time runs out the path returned is
  // empty.
  for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // The length is compared first because the subtraction would wrap round for a name shorter
      // than the ending.
      if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0) return it->path();
    }
  }
  return {};
}

TEST_F(OpenedFile, AWordDraftHandedOverBecomesANewPlayWithItsElements) {
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);
  const std::string failed = writer.make_play("Low Water");
  ASSERT_TRUE(failed.empty()) << failed;

  const fs::path draft = home / "Drafts/Harbour.docx";
  fs::create_directories(draft.parent_path());
  {
    std::ofstream out(draft, std::ios::binary);
    // Three paragraphs, so the review must list three lines; the second, styled "Cue", must come
    // out as a Character.
    out << word_document(paragraph("", "The lamp room, at night.") + paragraph("Cue", "KEEPER") + paragraph("Speech", "The lamp is out."));
  }
  RunningProgram later(x, home, {.args = {draft.string()}, .driven = false});
  EXPECT_EQ(later.wait_exit_code(std::chrono::seconds(15)), 0) << later.stderr_text();

  ASSERT_TRUE(writer.wait_for("document.querySelector('.sheet__subtitle')?.textContent === 'Harbour.docx · Word'", std::chrono::seconds(30)))
      << "no review of the handed-over Word draft; " << program.eval("return document.querySelector('.sheet')?.innerText ?? '';").dump();
  ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('.import-line')].length === 3"));
  EXPECT_TRUE(writer.wait_for("document.querySelector('[aria-label=\"Paragraph 2, Character: KEEPER\"]')"));
  writer.wait_still(".sheet");
  writer.screenshot("opened-docx-review");
  ASSERT_TRUE(writer.click_button("Create New Play"));

  // The new play opens with the draft's elements, and its script and original are on disk.
  ASSERT_TRUE(writer.wait_for("document.querySelector('.paneroot .play-editor .pl-character')?.textContent === 'KEEPER'", std::chrono::seconds(30)))
      << program.stderr_text();
  // The draft itself lies outside Documents, so a Harbour.docx found under here can only be a copy
  // made by the import.
  const fs::path plays = home / "Documents";
  const fs::path script = wait_for_file(plays, "Harbour.fountain");
  ASSERT_FALSE(script.empty()) << "no script of the import under " << plays;
  // The cue and its speech must stand on neighbouring lines, with no blank line between them.
  EXPECT_TRUE(file_holds(script, "KEEPER\nThe lamp is out.")) << read_text(script);
  EXPECT_FALSE(wait_for_file(plays, "Harbour.docx").empty()) << "no original kept";
  writer.screenshot("opened-docx-play");
  EXPECT_FALSE(program.eval("return !!document.querySelector('.toast--error, .toast[data-kind=\"error\"]');").get<bool>());
}

}  // namespace
}  // namespace vorlandine::testing_desktop
