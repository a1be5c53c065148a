// Shown instead of the exam page when no web runtime exists: offers the automatic install
// (without leaving the exam) and the problem report.
#pragma once

#include <QWidget>

class QLabel;

namespace orv::ui {
class MaterialButton;
class Spinner;
}  // namespace orv::ui

namespace orv::exam {

class InstallCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 480;
  // `explanation` replaces the exam screen's text under the title.
  explicit InstallCard(QWidget* parent = nullptr, const QString& explanation = {});

  void setState(bool installing, const QString& status);

  QLabel* statusLabel() const { return status_; }
  ui::MaterialButton* installButton() const { return install_; }
  ui::MaterialButton* reportButton() const { return report_; }
  bool isSpinning() const;

 signals:
  void installRequested();
  void reportRequested();

 private:
  QLabel* status_;
  ui::Spinner* spinner_;
  QWidget* buttons_;
  ui::MaterialButton* install_;
  ui::MaterialButton* report_;
};

}  // namespace orv::exam
