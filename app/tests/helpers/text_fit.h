// Finds every text on a screen that a student cannot read whole: a label or button narrower
// than its text, a wrapped label shorter than its lines, or a text widget pushed outside the
// area its parents show. Widgets marked with the "elidesText" property shorten their text on
// purpose and are skipped. A dialog's box must follow its content: neither shorter than what
// its layout asks for at its width (unless the window is too low for it), nor taller.
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include "app/views/ui/buttons.h"
#include "app/views/ui/chip.h"
#include "app/views/ui/dialog_frame.h"

namespace orv::test {

inline bool elidesOnPurpose(const QWidget* w, const QWidget* root) {
  for (const QWidget* a = w; a && a != root; a = a->parentWidget())
    if (a->property("elidesText").toBool()) return true;
  return false;
}

inline QString visibleText(const QWidget* w) {
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->pixmap().isNull() ? l->text() : QString();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* c = qobject_cast<const ui::StatusChip*>(w)) return c->text();
  return {};
}

// True when `w` lies wholly inside what its ancestors up to `root` show. A scroll area's
// viewport only bounds the width (its content may scroll vertically).
inline bool insideAncestors(const QWidget* w, const QWidget* root) {
  const QRect own(w->mapTo(root, QPoint(0, 0)), w->size());
  for (const QWidget* a = w->parentWidget(); a; a = a->parentWidget()) {
    const QRect area(a->mapTo(root, QPoint(0, 0)), a->size());
    if (qobject_cast<const QAbstractScrollArea*>(a->parentWidget())) {
      if (own.left() < area.left() || own.right() > area.right()) return false;
      break;
    }
    if (!area.contains(own)) return false;
    if (a == root) break;
  }
  return true;
}

// What is wrong with one widget's text, or an empty string.
inline QString textFault(const QWidget* w, const QWidget* root) {
  const QString text = visibleText(w);
  if (text.trimmed().isEmpty() || elidesOnPurpose(w, root)) return {};
  if (!insideAncestors(w, root)) return QStringLiteral("outside its parent");
  if (auto* l = qobject_cast<const QLabel*>(w)) {
    if (l->wordWrap()) {
      if (l->height() < l->heightForWidth(l->width())) return QStringLiteral("lines cut");
    } else if (l->width() < l->minimumSizeHint().width()) {
      return QStringLiteral("too narrow");
    }
    return {};
  }
  if (auto* b = qobject_cast<const ui::MaterialButton*>(w)) {
    if (b->width() < b->minimumSizeHint().width() || b->height() < b->minimumSizeHint().height())
      return QStringLiteral("button too small");
    return {};
  }
  if (auto* c = qobject_cast<const ui::StatusChip*>(w)) {
    if (c->width() < c->sizeHint().width()) return QStringLiteral("chip too narrow");
  }
  return {};
}

// What is wrong with a dialog's box, or an empty string. The stack centres a dialog with a
// margin of 16 pixels each side.
inline QString boxFault(const ui::DialogFrame* d) {
  const int wanted =
      d->hasHeightForWidth() ? d->heightForWidth(d->width()) : d->sizeHint().height();
  const int room = d->parentWidget() ? d->parentWidget()->height() - 32 : wanted;
  if (d->height() < qMin(wanted, room)) return QStringLiteral("box shorter than its content");
  if (d->height() > qMax(wanted, d->minimumSizeHint().height()))
    return QStringLiteral("box taller than its content");
  return {};
}

// Every visible text under `root` that does not fit, as "fault: text", and every dialog box
// that does not follow its content, as "fault: title".
inline QStringList cutTexts(const QWidget* root) {
  QStringList faults;
  for (const ui::DialogFrame* d : root->findChildren<ui::DialogFrame*>()) {
    if (!d->isVisible()) continue;
    const QString fault = boxFault(d);
    if (!fault.isEmpty())
      faults << fault + QStringLiteral(": \"") + d->titleLabel()->text() + '"' +
                    QStringLiteral(" (%1x%2)").arg(d->width()).arg(d->height());
  }
  for (const QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    const QString fault = textFault(w, root);
    if (!fault.isEmpty())
      faults << fault + QStringLiteral(": \"") + visibleText(w).left(60) + '"' +
                    QStringLiteral(" (%1x%2)").arg(w->width()).arg(w->height());
  }
  return faults;
}

}  // namespace orv::test
