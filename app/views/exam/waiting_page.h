// The page that covers the exam while the server is overloaded or the page failed to load:
// it explains, names the detail, counts down to the automatic reload and offers to reload
// now, to leave the exam or to report the problem.
#pragma once

#include <QWidget>
#include <optional>

class QBoxLayout;
class QLabel;

namespace orv::ui {
class MaterialButton;
}

namespace orv::exam {

class WaitingPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 420;
  explicit WaitingPage(QWidget* parent = nullptr);

  void setState(const std::optional<QString>& detail, int countdown);

  QLabel* detailLabel() const { return detail_; }
  QLabel* countdownLabel() const { return countdown_; }
  ui::MaterialButton* exitButton() const { return exit_; }
  ui::MaterialButton* reloadButton() const { return reload_; }
  ui::MaterialButton* reportButton() const { return report_; }
  static QString countdownText(int seconds);

 signals:
  void exitRequested();
  void reloadRequested();
  void reportRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _arrangeButtons();
  QWidget* column_;
  QLabel* detail_;
  QLabel* countdown_;
  QBoxLayout* buttons_;
  ui::MaterialButton* exit_;
  ui::MaterialButton* reload_;
  ui::MaterialButton* report_;
};

}  // namespace orv::exam
