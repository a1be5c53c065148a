// The kiosk window's visibility as the X server tells it: real unmap/map requests through
// xdotool, and a minimise done the way a window manager does it (WM_STATE Iconic, unmap).
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>
#include <QWidget>
#include <vector>

#include "host/linux/x11_window_lifecycle.h"
#include "tests/support/event_wait.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef KeyPress
#undef KeyRelease

namespace orv::host {
namespace {

void xdotool(const QString& command, WId id) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), {command, QString::number(id)});
  ASSERT_TRUE(p.waitForFinished(10000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// ICCCM: WM_STATE is (state, icon window); 1 normal, 3 iconic.
void setWmState(WId id, long state, bool mapped) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const Atom wmState = XInternAtom(d, "WM_STATE", False);
  const long data[2] = {state, 0};
  XChangeProperty(d, Window(id), wmState, wmState, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data), 2);
  if (mapped)
    XMapWindow(d, Window(id));
  else
    XUnmapWindow(d, Window(id));
  XFlush(d);
  XCloseDisplay(d);
}

class WindowLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "runs under Xvfb";
    window_.resize(320, 200);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    watch_ = std::make_unique<X11WindowLifecycle>(
        window_, [this](OrvAppLifecycleState s) { reports_.push_back(s); });
  }
  bool waitForReports(size_t n) {
    return test::spinUntil([&] { return reports_.size() >= n; }, 5000);
  }

  QWidget window_;
  std::unique_ptr<X11WindowLifecycle> watch_;
  std::vector<OrvAppLifecycleState> reports_;
};

TEST_F(WindowLifecycle, UnmapAndMapReportPausedThenResumedOnce) {
  xdotool(QStringLiteral("windowunmap"), window_.winId());
  ASSERT_TRUE(waitForReports(1));
  xdotool(QStringLiteral("windowmap"), window_.winId());
  ASSERT_TRUE(waitForReports(2));
  test::spinFor(200);
  EXPECT_EQ(reports_, (std::vector{ORV_APP_LIFECYCLE_PAUSED, ORV_APP_LIFECYCLE_RESUMED}));
}

TEST_F(WindowLifecycle, AMinimiseByTheWindowManagerIsPausedAndItsRestoreResumed) {
  setWmState(window_.winId(), 3, false);
  ASSERT_TRUE(waitForReports(1));
  test::spinFor(200);
  EXPECT_EQ(reports_, std::vector{ORV_APP_LIFECYCLE_PAUSED}) << "one report for one minimise";
  setWmState(window_.winId(), 1, true);
  ASSERT_TRUE(waitForReports(2));
  test::spinFor(200);
  EXPECT_EQ(reports_, (std::vector{ORV_APP_LIFECYCLE_PAUSED, ORV_APP_LIFECYCLE_RESUMED}));
}

}  // namespace
}  // namespace orv::host
