#include "host/linux/render_path.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

namespace orv::host {
namespace {

struct PathCase {
  const char* name;
  RenderEnvironment env;
  RenderPath expected;
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class ChooseRenderPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ChooseRenderPath, Decides) {
  EXPECT_EQ(chooseRenderPath(GetParam().env), GetParam().expected);
}

// Fields: chosen by user, GL forced to software, display reachable, direct rendering.
const PathCase kPathCases[] = {
    {"direct_rendering_keeps_gl", {false, false, true, true}, RenderPath::Gl},
    {"no_direct_rendering_goes_software", {false, false, true, false}, RenderPath::Software},
    {"gl_forced_to_software_goes_software", {false, true, true, true}, RenderPath::Software},
    {"user_choice_stands_without_direct_rendering", {true, false, true, false}, RenderPath::Gl},
    {"user_choice_stands_with_gl_forced", {true, true, true, true}, RenderPath::Gl},
    {"unreachable_display_changes_nothing", {false, false, false, false}, RenderPath::Gl},
};

INSTANTIATE_TEST_SUITE_P(Table, ChooseRenderPath, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each case sets the variables it names and clears the others.
class RenderProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = qgetenv("DISPLAY");
    for (const char* v : kVariables) qunsetenv(v);
  }
  void TearDown() override {
    for (const char* v : kVariables) qunsetenv(v);
    qputenv("DISPLAY", display_);
  }
  static constexpr const char* kVariables[] = {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND",
                                               "QT_XCB_GL_INTEGRATION", "LIBGL_ALWAYS_SOFTWARE"};
  QByteArray display_;
};

TEST_F(RenderProbeTest, AsksTheDisplayOfTheTests) {
  ASSERT_FALSE(display_.isEmpty()) << "the suite runs on an X server";
  RenderProbe probe;
  EXPECT_TRUE(probe.environment().displayReachable);
  EXPECT_FALSE(probe.environment().backendChosenByUser);
}

TEST_F(RenderProbeTest, ADisplayThatCannotBeReachedIsSaidSo) {
  qputenv("DISPLAY", ":4711");
  RenderProbe probe;
  EXPECT_FALSE(probe.environment().displayReachable);
  EXPECT_EQ(chooseRenderPath(probe.environment()), RenderPath::Gl);
}

TEST_F(RenderProbeTest, ReadsTheUsersVariables) {
  struct Case {
    const char* variable;
    const char* value;
    bool chosen;
    bool forced;
  };
  const Case cases[] = {
      {"QT_QUICK_BACKEND", "software", true, false},
      {"QSG_RHI_BACKEND", "opengl", true, false},
      {"QT_XCB_GL_INTEGRATION", "xcb_egl", true, false},
      {"LIBGL_ALWAYS_SOFTWARE", "1", false, true},
      {"LIBGL_ALWAYS_SOFTWARE", "true", false, true},
      {"LIBGL_ALWAYS_SOFTWARE", "0", false, false},
      {"LIBGL_ALWAYS_SOFTWARE", "false", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    qputenv(c.variable, c.value);
    RenderProbe probe;
    EXPECT_EQ(probe.environment().backendChosenByUser, c.chosen);
    EXPECT_EQ(probe.environment().glForcedToSoftware, c.forced);
    qunsetenv(c.variable);
  }
}

}  // namespace
}  // namespace orv::host
