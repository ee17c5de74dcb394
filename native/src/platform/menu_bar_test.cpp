/*
 * Checks the label conversion as a plain string function, with no widgets or display involved.
 */
#include "platform/menu_bar.hpp"

#include <gtest/gtest.h>

namespace vorlandine::platform {
namespace {

TEST(MenuBarLabels, AmpersandsBecomeGtkMnemonics) {
  EXPECT_EQ(mnemonic_label("&File"), "_File");
  EXPECT_EQ(mnemonic_label("E&xit"), "E_xit");
  EXPECT_EQ(mnemonic_label("Salt && Pepper"), "Salt & Pepper");
  EXPECT_EQ(mnemonic_label("snake_case"), "snake__case");
  // The multi-byte ellipsis must come through unchanged.
  EXPECT_EQ(mnemonic_label("Export .docx…"), "Export .docx…");
}

}  // namespace
}  // namespace vorlandine::platform
