/*
 * Checks path lookup, content types, policy headers and error statuses of the asset server against
 * a small set of assets compressed in memory. Fixture owns the compressed bytes and hash lists,
 * page fills one with sample files, and each test passes its set to serve_asset. The last test
 * uses the assets really built into the program instead.
 */
#include "lib/asset_server.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>

#include "base/app_config.hpp"

namespace vorlandine {
namespace {

// A small built page, compressed as the build does it.
struct Fixture {
  // A deque, because push_back leaves earlier strings where they are; the entries in assets point
  // into them. In a vector, growth could move short strings and leave those entries dangling. For
  // the same reason a Fixture may be moved but not copied and used after its source is gone.
  std::deque<std::string> packed;
  std::vector<EmbeddedAsset> assets;
  std::vector<std::string_view> hashes = {"'sha256-AAA='", "'sha256-BBB='"};
  std::vector<std::string_view> inline_hashes = {"'sha256-INLINE='"};

  void add(std::string_view path, const std::string& bytes, bool with_inline = false) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
    // Holds the room in out before the call and the compressed length after it, to which out is
    // then cut.
    size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                          reinterpret_cast<const uint8_t*>(bytes.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    packed.push_back(std::move(out));
    // The view is taken from the stored string, not from out, whose contents have just been moved
    // away.
    const auto& p = packed.back();
    // Records the length before compression, which inflate_asset compares with what it gets back.
    assets.push_back(EmbeddedAsset{path, {reinterpret_cast<const unsigned char*>(p.data()), p.size()}, bytes.size(),
                                   with_inline ? std::span<const std::string_view>(inline_hashes)
                                               : std::span<const std::string_view>()});
  }
  AssetSet set() const { return AssetSet{assets, hashes}; }
};

Fixture page() {
  Fixture f;
  f.add("/index.html", "<!doctype html><p>page</p>");
  f.add("/boot-theme.js", "document.documentElement.dataset.theme='dark';");
  f.add("/assets/worker-X.js", "postMessage(1)");
  f.add("/assets/index-Y.css", "body{}");
  f.add("/assets/Face.woff2", std::string("wOF2") + std::string(20, '\1'));
  f.add("/assets/Face.ttf", std::string("\0\1\0\0", 4) + std::string(20, '\2'));
  f.add("/assets/en.dic", "2\nword\nother\n");
  f.add("/help/index.html", "<p>help</p>", true);
  f.add("/about.html", "<p>about</p>");
  return f;
}

TEST(AssetServer, LooksUpPathsWithTheirFallbacks) {
  auto f = page();
  const auto& csp = app_config().release_csp;
  struct Case {
    const char* path;
    const char* body;
  };
  // "/about" is found by adding ".html" and "/help" by adding "/index.html". "%69" decodes to "i",
  // so the stylesheet is found under its plain name. The last path decodes to
  // "/assets/../../etc/passwd", matches no asset and gets the index page.
  for (const Case& c : {Case{"/", "<!doctype html><p>page</p>"}, Case{"", "<!doctype html><p>page</p>"},
                        Case{"/no/such/path", "<!doctype html><p>page</p>"}, Case{"/about", "<p>about</p>"},
                        Case{"/help/", "<p>help</p>"}, Case{"/help", "<p>help</p>"},
                        Case{"/assets/%69ndex-Y.css", "body{}"},
                        Case{"/assets/..%2F..%2Fetc%2Fpasswd", "<!doctype html><p>page</p>"}}) {
    SCOPED_TRACE(c.path);
    auto r = serve_asset(f.set(), c.path, csp);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, c.body);
  }
}

TEST(AssetServer, PolicyHeaderOnlyOnPagesWithEveryScriptHash) {
  auto f = page();
  const auto& csp = app_config().release_csp;
  auto index = serve_asset(f.set(), "/", csp);
  ASSERT_TRUE(index.csp);
  // The index page was added without inline hashes, so only the two shared ones follow 'self'.
  EXPECT_EQ(*index.csp,
            "base-uri 'none'; connect-src 'self' ipc:; default-src 'self'; font-src 'self'; form-action 'none'; "
            "frame-src 'none'; img-src 'self' data:; object-src 'none'; "
            "script-src 'self' 'sha256-AAA=' 'sha256-BBB='; style-src 'self' 'unsafe-inline'");
  auto help = serve_asset(f.set(), "/help", csp);
  ASSERT_TRUE(help.csp);
  // Including "; style-src" in the search proves that the inline hash comes last, after the shared
  // ones.
  EXPECT_NE(help.csp->find("'sha256-BBB=' 'sha256-INLINE='; style-src"), std::string::npos) << *help.csp;
  for (const char* p : {"/assets/worker-X.js", "/assets/index-Y.css", "/assets/Face.woff2"})
    EXPECT_FALSE(serve_asset(f.set(), p, csp).csp) << p;
}

TEST(AssetServer, ScriptSourceGainsSelfWhenMissing) {
  // The policy lacks 'self' for scripts; it must be put in front, with the old source kept and the
  // new hash added at the end.
  CspPolicy bare = {{"script-src", "'sha256-OLD='"}, {"style-src", "'self' 'unsafe-inline'"}};
  EXPECT_EQ(policy_header(bare, {"'sha256-A='"}),
            "script-src 'self' 'sha256-OLD=' 'sha256-A='; style-src 'self' 'unsafe-inline'");
}

TEST(AssetServer, ContentTypesFromFontBytesThenName) {
  auto f = page();
  const auto& csp = app_config().release_csp;
  struct Case {
    const char* path;
    const char* type;
  };
  for (const Case& c : {Case{"/", "text/html"}, Case{"/boot-theme.js", "text/javascript"},
                        Case{"/assets/worker-X.js", "text/javascript"}, Case{"/assets/index-Y.css", "text/css"},
                        Case{"/assets/Face.woff2", "font/woff2"}, Case{"/assets/Face.ttf", "font/ttf"},
                        Case{"/assets/en.dic", "text/plain"}}) {
    EXPECT_EQ(serve_asset(f.set(), c.path, csp).content_type, c.type) << c.path;
  }
  // Here bytes and name disagree: ".bin" alone would give application/octet-stream, but the
  // leading "wOF2" wins.
  EXPECT_EQ(content_type_for("/x.bin", "wOF2...."), "font/woff2");
  // Two bytes are too few for the font test, so the name decides.
  EXPECT_EQ(content_type_for("/x.map", "{}"), "application/json");
}

TEST(AssetServer, MissingPageAndDamagedBytes) {
  // Without an index page even the last fallback fails, which is the one way to a 404.
  Fixture none;
  none.add("/assets/a.js", "1");
  EXPECT_EQ(serve_asset(none.set(), "/", app_config().release_csp).status, 404);

  Fixture damaged;
  damaged.add("/index.html", "<p>x</p>");
  // Changes the stored bytes in place, so the asset's view sees the damage. The recorded size also
  // goes from 8 to 11, so the answer is 500 even if the decoder accepts the changed byte.
  damaged.packed.back()[0] ^= 0x5a;
  damaged.assets.back().size += 3;
  EXPECT_EQ(serve_asset(damaged.set(), "/", app_config().release_csp).status, 500);
}

TEST(AssetServer, TheBuiltPageIsEmbeddedWithItsScriptHashes) {
  AssetSet built = embedded_assets();
  auto index = serve_asset(built, "/", app_config().release_csp);
  ASSERT_EQ(index.status, 200);
  EXPECT_NE(index.body.find("boot-theme.js"), std::string::npos);
  size_t scripts = 0;
  // Adds 1 for each ".js" asset; the built set must hold one script hash for each of them.
  for (const auto& a : built.assets) scripts += a.path.ends_with(".js");
  EXPECT_EQ(built.script_hashes.size(), scripts);
  for (auto h : built.script_hashes) EXPECT_NE(index.csp->find(std::string(h)), std::string::npos) << h;
}

}  // namespace
}  // namespace vorlandine
