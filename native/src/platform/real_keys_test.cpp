// Keys pressed on the X server reach the page in the real window, as a writer's keyboard would.
#include <gtest/gtest.h>

#include "../../tests/desktop_harness.hpp"
#include "../../tests/x_typist.hpp"

namespace vorlandine::testing_desktop {
namespace {

// Typing goes through the X server, so it covers the whole path from window focus to page focus.
// The inner block destroys `p` before its home folder is removed.
TEST(DesktopKeys, KeysPressedOnTheServerReachTheFocusedFieldOfThePage) {
  Xvfb x;
  const fs::path home = make_temp_dir("keys");
  {
    RunningProgram p(x, home, {});
    ASSERT_TRUE(p.connect()) << p.stderr_text();
    ASSERT_TRUE(p.wait_painted()) << p.stderr_text();
    // The script answers whether the new textarea really holds the page's focus.
    json focused = p.eval(R"JS(
      const t = document.createElement('textarea');
      t.id = 'keys-probe';
      document.body.append(t);
      t.focus();
      return document.activeElement === t;
    )JS");
    ASSERT_TRUE(focused.get<bool>());
    XTypist typist(x.display());
    ASSERT_TRUE(typist.focus_program_window());
    const std::string words = "The Tide comes in: 42 (again)!";
    typist.type(words);
    std::string seen;
    // Keys arrive asynchronously, so the field is read about every 50 ms for up to 10 seconds. On
    // a timeout `seen` keeps the last text read, and the check below shows how far the typing
    // came.
    for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
      seen = p.eval("return document.getElementById('keys-probe').value;").get<std::string>();
      if (seen == words) break;
    }
    EXPECT_EQ(seen, words);
  }
  std::error_code ec;
  fs::remove_all(home, ec);
}

}  // namespace
}  // namespace vorlandine::testing_desktop
