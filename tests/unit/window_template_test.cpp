/*
 * Tests the compiled main window template: that it reads and validates, that IsUsable rejects
 * copies spoiled in specific ways, and how CentredPosition places the window on screens of several
 * sizes.
 */
#include "app/window_template.h"

#include <gtest/gtest.h>

namespace tavrino {
namespace {

TEST(WindowTemplate, CompiledTableIsUsable) {
  ASSERT_TRUE(ReadWindowTemplate().has_value());
  const WindowTemplate& window = MainWindowTemplate();
  EXPECT_TRUE(window.caption.starts_with("Tavrino"));
  EXPECT_EQ(window.controls[0].name, "选择框1");
  EXPECT_EQ(window.controls[3].name, "超文本浏览框1");
}

TEST(WindowTemplate, RejectsBindingsToUnknownObjectsAndClashingControls) {
  struct Case {
    const char* what;
    void (*spoil)(WindowTemplate&);
  };
  const Case cases[] = {
      {"a binding to no object", [](WindowTemplate& t) { t.bindings[3].object = "编辑框2"; }},
      {"two controls of one name",
       [](WindowTemplate& t) { t.controls[1].name = t.controls[2].name; }},
      {"two controls of one role",
       [](WindowTemplate& t) { t.controls[0].role = t.controls[2].role; }},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so only one fault is present when IsUsable is checked.
    WindowTemplate spoilt = MainWindowTemplate();
    c.spoil(spoilt);
    EXPECT_FALSE(IsUsable(spoilt)) << c.what;
  }
}

TEST(WindowTemplate, CentresOnTheScreenTruncatingTowardZero) {
  struct Case {
    int screen_width, screen_height;
    Point expected;
  };
  // With an 810 by 694 window, 1920 by 1080 gives (1110/2, 386/2) = (555, 193), and 809 by 693
  // gives -1/2 = 0 rather than -1, so negative halves truncate toward zero.
  for (const Case& c :
       {Case{1920, 1080, {555, 193}}, Case{1024, 768, {107, 37}}, Case{811, 695, {0, 0}},
        Case{640, 480, {-85, -107}}, Case{809, 693, {0, 0}}, Case{806, 690, {-2, -2}}}) {
    EXPECT_EQ(CentredPosition(c.screen_width, c.screen_height, 810, 694), c.expected)
        << c.screen_width << "x" << c.screen_height;
  }
}

}  // namespace
}  // namespace tavrino
