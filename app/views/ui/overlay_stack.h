// Everything the application shows lives inside the one kiosk window, in layers:
//
//   top-most overlays   full-screen screens above everything, dialogs included (the alarm)
//   notice              the floating notice at the bottom (never takes clicks or focus)
//   routes              the home page, pages pushed over it, modal dialogs over a scrim and
//                       menus beside the control that opened them, in the order they were
//                       opened
//
// Keyboard focus stays inside the topmost layer: Tab cycles within it and focus that lands
// anywhere below is brought back.
//
// push, showDialog and showOverlay complete with the layer's result when it closes (an
// invalid QVariant when it was dismissed, deleted, or the stack went away). They resume
// from the event loop, never from inside the click that closed the layer. The awaiting
// screen may itself be gone by then, so after every co_await a screen checks that it still
// exists before touching itself:
//
//   QPointer<EntryView> self(this);
//   const QVariant r = co_await stack.showDialog(dialog, true);
//   if (!self) co_return;
#pragma once

#include <qcorotask.h>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/views/ui/icons.h"
#include "app/views/ui/notice.h"

namespace orv::ui {

class DialogFrame;

namespace detail {
struct LayerCompletion;
class Layer;
}  // namespace detail

class OverlayStack : public QWidget {
  Q_OBJECT
 public:
  // How long after a dialog or menu opens a press on its scrim does not dismiss it.
  static constexpr std::chrono::milliseconds kScrimPressGuard{400};

  explicit OverlayStack(QWidget* parent = nullptr);
  ~OverlayStack() override;

  // The bottom page; it is never closed. Replaces (and deletes) an earlier home.
  void setHome(QWidget* home);
  QWidget* home() const;

  // Takes ownership of the widget and completes when it is closed.
  QCoro::Task<QVariant> push(QWidget* page);
  QCoro::Task<QVariant> showDialog(DialogFrame* dialog, bool dismissOnScrimTap);
  QCoro::Task<QVariant> showOverlay(QWidget* overlay);
  // A menu next to `anchor` (a rectangle in this stack's coordinates): below it, or above it
  // when there is no room below, kept inside the window. A tap beside it or Escape closes
  // it with an invalid result.
  QCoro::Task<QVariant> showMenu(QWidget* menu, const QRect& anchor);
  // Keeps the stack's last frame on screen, drawing nothing, until `source` emits `signal` or
  // is destroyed: for a page pushed while its first content is still on its way.
  template <typename Source, typename Signal>
  void holdFrameUntil(Source* source, Signal signal) {
    const std::function<void()> release = holdFrame();
    connect(source, signal, this, release);
    connect(source, &QObject::destroyed, this, release);
  }
  // The same until the returned function is called (once is enough, later calls do nothing)
  // or `atMost` has passed. Holds nest: the stack draws again once every hold is released.
  std::function<void()> holdFrame(std::optional<std::chrono::milliseconds> atMost = std::nullopt);
  bool isFrameHeld() const { return frameHolds_ > 0; }

  // Replaces any notice on screen.
  Notice* showNotice(const QString& text, NoticeKind kind = NoticeKind::Info,
                     std::chrono::milliseconds duration = std::chrono::seconds(4),
                     std::optional<Icon> icon = std::nullopt);
  Notice* showNotice(const QString& text, const QColor& background,
                     std::chrono::milliseconds duration, std::optional<Icon> icon = std::nullopt);
  Notice* currentNotice() const { return notice_; }

  // Closes the layer that holds `content` (a page, dialog or overlay) with `result`.
  // False when it is not open here, or is the home page.
  bool closeLayer(QWidget* content, const QVariant& result = {});
  // The same, through the stack that `content` is shown in.
  static bool close(QWidget* content, const QVariant& result = {});
  // The stack that `widget` is shown in, or nullptr.
  static OverlayStack* of(const QWidget* widget);

  bool isOpen(const QWidget* content) const;
  int routeCount() const;  // home, pages and dialogs
  int dialogCount() const;
  int menuCount() const;
  int overlayCount() const;
  // The content of the topmost layer: the last overlay, else the last route.
  QWidget* topContent() const;

 signals:
  void layersChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class detail::Layer;
  enum class Kind { Home, Page, Dialog, Menu, Overlay };

  detail::Layer* addLayer(Kind kind, QWidget* content, bool dismissOnScrimTap, QRect anchor = {});
  QCoro::Task<QVariant> awaitLayer(std::shared_ptr<detail::LayerCompletion> completion);
  detail::Layer* findLayer(const QWidget* content) const;
  detail::Layer* topLayer() const;
  void removeLayer(detail::Layer* layer, const QVariant& result);
  void onContentDestroyed(detail::Layer* layer);
  void restack();
  void placeNotice();
  void keepFocusInTop(QWidget* now);
  void focusLayer(detail::Layer* layer);

  std::vector<detail::Layer*> routes_;
  std::vector<detail::Layer*> overlays_;
  QPointer<Notice> notice_;
  QMetaObject::Connection focusWatch_;
  int frameHolds_ = 0;
};

// A page with a result: finish() closes it in its stack.
class Page : public QWidget {
  Q_OBJECT
 public:
  explicit Page(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  bool finish(const QVariant& result = {}) { return OverlayStack::close(this, result); }
};

}  // namespace orv::ui
