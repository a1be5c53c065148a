// Covers the entry screen while a start attempt runs: a translucent black layer that takes
// every click and key, with a card in its middle showing a spinner, the progress text and
// the exam server's host name.
#pragma once

#include <QWidget>

class QLabel;

namespace orv::entry {

class BusyOverlay : public QWidget {
  Q_OBJECT
 public:
  BusyOverlay(const QString& serverHost, QWidget* parent);

  // None shows "Memproses...".
  void setText(const std::optional<QString>& text);
  QString text() const;
  QString hostText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  bool focusNextPrevChild(bool) override { return true; }

 private:
  QWidget* card_;
  QLabel* text_;
  QLabel* host_;
};

}  // namespace orv::entry
