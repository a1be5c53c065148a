// Collects the console lines Qt's message handler sees while it is alive, so tests can
// check the exact texts services print.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace orv::test {

class ConsoleCapture {
 public:
  ConsoleCapture() : previous_(qInstallMessageHandler(&ConsoleCapture::handle)) {
    current() = this;
  }
  ~ConsoleCapture() {
    qInstallMessageHandler(previous_);
    current() = nullptr;
  }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  const QStringList& lines() const { return lines_; }
  bool has(const QString& line) const { return lines_.contains(line); }
  QStringList withPrefix(const QString& prefix) const {
    QStringList out;
    for (const QString& l : lines_)
      if (l.startsWith(prefix)) out << l;
    return out;
  }

 private:
  static ConsoleCapture*& current() {
    static ConsoleCapture* c = nullptr;
    return c;
  }
  static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (current()) current()->lines_ << message;
  }

  QtMessageHandler previous_;
  QStringList lines_;
};

}  // namespace orv::test
