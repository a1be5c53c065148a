#include "app/views/ui/overlay_stack.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <coroutine>

#include "app/views/ui/dialog_frame.h"
#include "app/views/ui/theme.h"

namespace orv::ui {

namespace detail {

// The result of one layer, and the coroutine waiting for it.
struct LayerCompletion {
  bool done = false;
  QVariant result;
  std::coroutine_handle<> waiter;

  void complete(const QVariant& value) {
    if (done) return;
    done = true;
    result = value;
    if (!waiter) return;
    const auto h = std::exchange(waiter, {});
    // Resume from the event loop, so the awaiting code never runs inside the click
    // handler or destructor that closed the layer.
    if (auto* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(
          app, [h] { h.resume(); }, Qt::QueuedConnection);
    }
  }
};

struct CompletionAwaiter {
  std::shared_ptr<LayerCompletion> c;
  bool await_ready() const noexcept { return c->done; }
  void await_suspend(std::coroutine_handle<> h) noexcept { c->waiter = h; }
  QVariant await_resume() const { return c->result; }
};

// One full-size layer of the stack, holding one page, dialog (over its scrim) or overlay.
class Layer final : public QWidget {
 public:
  Layer(OverlayStack* stack, OverlayStack::Kind kind, QWidget* content, bool dismissible,
        QRect anchor)
      : QWidget(stack),
        stack_(stack),
        kind_(kind),
        content_(content),
        dismissible_(dismissible),
        anchor_(anchor),
        completion_(std::make_shared<LayerCompletion>()) {
    // Holds the keys when nothing inside takes focus; never a stop of its own for Tab.
    setFocusPolicy(Qt::ClickFocus);
    if (floats()) setAttribute(Qt::WA_NoSystemBackground);
    content->setParent(this);
    content->show();
    opened_.start();
  }

  OverlayStack::Kind kind() const { return kind_; }
  QWidget* content() const { return content_; }
  const std::shared_ptr<LayerCompletion>& completion() const { return completion_; }
  QPointer<QWidget> lastFocus;

  // A dialog or menu: its content floats over what is below, which stays visible.
  bool floats() const {
    return kind_ == OverlayStack::Kind::Dialog || kind_ == OverlayStack::Kind::Menu;
  }

  void layoutContent() {
    if (!content_) return;
    if (kind_ == OverlayStack::Kind::Menu) {
      constexpr int kMargin = 8;
      const QSize hint = content_->sizeHint().expandedTo(content_->minimumSize());
      const int w = qMin(hint.width(), width() - 2 * kMargin);
      const int h = qMin(hint.height(), height() - 2 * kMargin);
      int y = anchor_.bottom() + 4;
      if (y + h > height() - kMargin) y = anchor_.top() - h - 4;
      const int x = qBound(kMargin, anchor_.left(), qMax(kMargin, width() - w - kMargin));
      content_->setGeometry(x, qBound(kMargin, y, qMax(kMargin, height() - h - kMargin)), w, h);
      return;
    }
    if (kind_ != OverlayStack::Kind::Dialog) {
      content_->setGeometry(rect());
      return;
    }
    auto* frame = qobject_cast<DialogFrame*>(content_.data());
    const int preferred = frame ? frame->preferredWidth() : content_->sizeHint().width();
    const int w = qMax(qMin(preferred, width() - 32), qMin(280, width()));
    int h =
        content_->hasHeightForWidth() ? content_->heightForWidth(w) : content_->sizeHint().height();
    h = qMin(qMax(h, content_->minimumSizeHint().height()), height() - 32);
    content_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
  }

 protected:
  void resizeEvent(QResizeEvent*) override { layoutContent(); }

  // A dialog whose content was shown, hidden or changed asks its parent for a new layout: it
  // gets a box that fits it again.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest && floats()) layoutContent();
    return QWidget::event(event);
  }

  void paintEvent(QPaintEvent*) override {
    if (kind_ != OverlayStack::Kind::Dialog) return;
    QPainter p(this);
    p.fillRect(rect(), QColor(8, 15, 30, 115));
  }

  void mousePressEvent(QMouseEvent* event) override {
    // Pages and overlays swallow presses that reach them; a dialog's or menu's scrim may
    // dismiss it. The second press of the double-click that opened it lands here too and
    // must not: presses right after opening are ignored.
    event->accept();
    if (floats() && dismissible_ && content_ &&
        opened_.elapsed() >= OverlayStack::kScrimPressGuard.count() &&
        !content_->geometry().contains(event->position().toPoint())) {
      stack_->removeLayer(this, QVariant());
    }
  }

  // Never a dismissal: a double-click is the student pressing twice, not leaving.
  void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }

  void keyPressEvent(QKeyEvent* event) override {
    if (floats() && dismissible_ && event->key() == Qt::Key_Escape) {
      stack_->removeLayer(this, QVariant());
      return;
    }
    // The focus rests on the layer itself: Enter still reaches the dialog's default action.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (auto* frame = qobject_cast<DialogFrame*>(content_.data());
        enter && frame && QApplication::focusWidget() == this && !event->isAutoRepeat() &&
        frame->pressDefault())
      return;
    QWidget::keyPressEvent(event);
  }

  // Tab and Backtab cycle through this layer only.
  bool focusNextPrevChild(bool next) override {
    QWidget* start = QApplication::focusWidget();
    if (!start || !isAncestorOf(start)) start = this;
    QWidget* w = start;
    for (int guard = 0; guard < 10000; ++guard) {
      w = next ? w->nextInFocusChain() : w->previousInFocusChain();
      if (!w || w == start) break;
      if (w != this && isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(this) &&
          (w->focusPolicy() & Qt::TabFocus)) {
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
      }
    }
    return true;
  }

 private:
  OverlayStack* stack_;
  OverlayStack::Kind kind_;
  QPointer<QWidget> content_;
  bool dismissible_;
  QRect anchor_;
  std::shared_ptr<LayerCompletion> completion_;
  QElapsedTimer opened_;
};

}  // namespace detail

using detail::Layer;

OverlayStack::OverlayStack(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, color(colors::kBackground));
  setPalette(pal);
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                        [this](QWidget*, QWidget* now) { keepFocusInTop(now); });
}

OverlayStack::~OverlayStack() {
  // Children are deleted below, by us: focus moves during that must not reach a half-gone
  // stack, and every awaiting caller is released with an empty result.
  disconnect(focusWatch_);
  std::vector<Layer*> all = routes_;
  all.insert(all.end(), overlays_.begin(), overlays_.end());
  routes_.clear();
  overlays_.clear();
  for (Layer* l : all) l->completion()->complete(QVariant());
  // Layers already closed but not yet deleted go too, while our members still exist.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void OverlayStack::setHome(QWidget* home) {
  if (!routes_.empty() && routes_.front()->kind() == Kind::Home) {
    Layer* old = routes_.front();
    routes_.erase(routes_.begin());
    delete old;
  }
  Layer* layer = new Layer(this, Kind::Home, home, false, {});
  routes_.insert(routes_.begin(), layer);
  layer->setGeometry(rect());
  restack();
}

QWidget* OverlayStack::home() const {
  return !routes_.empty() && routes_.front()->kind() == Kind::Home ? routes_.front()->content()
                                                                   : nullptr;
}

Layer* OverlayStack::addLayer(Kind kind, QWidget* content, bool dismissOnScrimTap, QRect anchor) {
  Layer* layer = new Layer(this, kind, content, dismissOnScrimTap, anchor);
  (kind == Kind::Overlay ? overlays_ : routes_).push_back(layer);
  connect(content, &QObject::destroyed, layer, [this, layer] { onContentDestroyed(layer); });
  layer->setGeometry(rect());
  layer->show();
  restack();
  focusLayer(topLayer());
  emit layersChanged();
  return layer;
}

QCoro::Task<QVariant> OverlayStack::awaitLayer(std::shared_ptr<detail::LayerCompletion> c) {
  // Only the completion is touched after the wait: the stack may be gone by then. The
  // awaiter is a named local: g++ 12 destroys a temporary awaiter of co_await twice.
  detail::CompletionAwaiter awaiter{std::move(c)};
  QVariant result = co_await awaiter;
  co_return result;
}

QCoro::Task<QVariant> OverlayStack::push(QWidget* page) {
  return awaitLayer(addLayer(Kind::Page, page, false)->completion());
}

QCoro::Task<QVariant> OverlayStack::showDialog(DialogFrame* dialog, bool dismissOnScrimTap) {
  return awaitLayer(addLayer(Kind::Dialog, dialog, dismissOnScrimTap)->completion());
}

QCoro::Task<QVariant> OverlayStack::showMenu(QWidget* menu, const QRect& anchor) {
  return awaitLayer(addLayer(Kind::Menu, menu, true, anchor)->completion());
}

QCoro::Task<QVariant> OverlayStack::showOverlay(QWidget* overlay) {
  return awaitLayer(addLayer(Kind::Overlay, overlay, false)->completion());
}

Notice* OverlayStack::showNotice(const QString& text, NoticeKind kind,
                                 std::chrono::milliseconds duration, std::optional<Icon> icon) {
  return showNotice(text, noticeColor(kind), duration, icon);
}

Notice* OverlayStack::showNotice(const QString& text, const QColor& background,
                                 std::chrono::milliseconds duration, std::optional<Icon> icon) {
  if (notice_) notice_->dismiss();
  auto* n = new Notice(text, background, icon, this);
  notice_ = n;
  placeNotice();
  restack();
  n->start(duration);
  return n;
}

void OverlayStack::placeNotice() {
  if (!notice_) return;
  const int maxW = qMin(560, width() - 48);
  const int w = qMax(qMin(notice_->sizeHint().width(), maxW), qMin(240, width()));
  const int h = notice_->heightForWidth(w);
  notice_->setGeometry((width() - w) / 2, height() - h - 28, w, h);
}

Layer* OverlayStack::findLayer(const QWidget* content) const {
  if (!content) return nullptr;
  for (const auto* list : {&routes_, &overlays_}) {
    for (Layer* l : *list) {
      if (l->content() == content) return l;
    }
  }
  return nullptr;
}

Layer* OverlayStack::topLayer() const {
  if (!overlays_.empty()) return overlays_.back();
  return routes_.empty() ? nullptr : routes_.back();
}

bool OverlayStack::isOpen(const QWidget* content) const { return findLayer(content) != nullptr; }

std::function<void()> OverlayStack::holdFrame(std::optional<std::chrono::milliseconds> atMost) {
  if (frameHolds_++ == 0) setUpdatesEnabled(false);
  QPointer<OverlayStack> self(this);
  auto released = std::make_shared<bool>(false);
  std::function<void()> release = [self, released] {
    if (*released || !self) return;
    *released = true;
    if (--self->frameHolds_ == 0) self->setUpdatesEnabled(true);
  };
  if (atMost) QTimer::singleShot(*atMost, this, release);
  return release;
}

bool OverlayStack::closeLayer(QWidget* content, const QVariant& result) {
  Layer* l = findLayer(content);
  if (!l || l->kind() == Kind::Home) return false;
  removeLayer(l, result);
  return true;
}

bool OverlayStack::close(QWidget* content, const QVariant& result) {
  OverlayStack* stack = of(content);
  return stack && stack->closeLayer(content, result);
}

OverlayStack* OverlayStack::of(const QWidget* widget) {
  for (QObject* o = widget ? widget->parent() : nullptr; o; o = o->parent()) {
    if (auto* s = qobject_cast<OverlayStack*>(o)) return s;
  }
  return nullptr;
}

void OverlayStack::removeLayer(Layer* layer, const QVariant& result) {
  auto drop = [layer](std::vector<Layer*>& v) {
    auto it = std::find(v.begin(), v.end(), layer);
    if (it == v.end()) return false;
    v.erase(it);
    return true;
  };
  if (!drop(routes_) && !drop(overlays_)) return;
  const bool hadFocus = layer->isAncestorOf(QApplication::focusWidget());
  layer->hide();
  layer->completion()->complete(result);
  layer->deleteLater();
  restack();
  if (hadFocus || !QApplication::focusWidget()) focusLayer(topLayer());
  emit layersChanged();
}

void OverlayStack::onContentDestroyed(Layer* layer) {
  const bool open = std::find(routes_.begin(), routes_.end(), layer) != routes_.end() ||
                    std::find(overlays_.begin(), overlays_.end(), layer) != overlays_.end();
  if (open) removeLayer(layer, QVariant());
}

int OverlayStack::routeCount() const { return int(routes_.size()); }

int OverlayStack::dialogCount() const {
  return int(std::count_if(routes_.begin(), routes_.end(),
                           [](Layer* l) { return l->kind() == Kind::Dialog; }));
}

int OverlayStack::menuCount() const {
  return int(std::count_if(routes_.begin(), routes_.end(),
                           [](Layer* l) { return l->kind() == Kind::Menu; }));
}

int OverlayStack::overlayCount() const { return int(overlays_.size()); }

QWidget* OverlayStack::topContent() const {
  Layer* l = topLayer();
  return l ? l->content() : nullptr;
}

void OverlayStack::restack() {
  // Routes below the topmost full page are covered by it: hide them.
  int lastPage = -1;
  for (int i = 0; i < int(routes_.size()); ++i) {
    if (routes_[i]->kind() != Kind::Dialog && routes_[i]->kind() != Kind::Menu) lastPage = i;
  }
  for (int i = 0; i < int(routes_.size()); ++i) {
    routes_[i]->setVisible(i >= lastPage);
    routes_[i]->raise();
  }
  if (notice_) notice_->raise();
  for (Layer* l : overlays_) l->raise();
}

void OverlayStack::focusLayer(Layer* layer) {
  if (!layer || !isVisible()) return;
  if (layer->lastFocus && layer->isAncestorOf(layer->lastFocus) &&
      layer->lastFocus->isVisibleTo(layer) && layer->lastFocus->isEnabled()) {
    layer->lastFocus->setFocus(Qt::OtherFocusReason);
    return;
  }
  // The first widget that takes focus, else the layer itself so keys stay here.
  for (QWidget* w = layer->nextInFocusChain(); w && w != layer; w = w->nextInFocusChain()) {
    if (layer->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(layer) &&
        (w->focusPolicy() & Qt::StrongFocus) == Qt::StrongFocus) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
  layer->setFocus(Qt::OtherFocusReason);
}

void OverlayStack::keepFocusInTop(QWidget* now) {
  if (!now || !isAncestorOf(now)) return;
  Layer* top = topLayer();
  if (!top) return;
  if (now == top || top->isAncestorOf(now)) {
    top->lastFocus = now;
    return;
  }
  focusLayer(top);
}

void OverlayStack::resizeEvent(QResizeEvent*) {
  for (const auto* list : {&routes_, &overlays_}) {
    for (Layer* l : *list) l->setGeometry(rect());
  }
  placeNotice();
}

}  // namespace orv::ui
