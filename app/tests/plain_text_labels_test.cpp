// Texts from the server, the host or the student reach the screen through labels; markup in
// them is shown as typed, never rendered (an "<img>" would even be fetched).
#include <gtest/gtest.h>

#include <QLabel>
#include <functional>
#include <memory>

#include "app/core/platform/audio_player.h"
#include "app/core/services/audio_service.h"
#include "app/views/entry/busy_overlay.h"
#include "app/views/exam/alarm_overlay.h"
#include "app/views/exam/install_card.h"
#include "app/views/exam/waiting_page.h"
#include "app/views/ui/card.h"
#include "app/views/ui/dialog_frame.h"
#include "app/views/ui/plain_label.h"
#include "app/views/ui/popup_menu.h"
#include "tests/support/fake_clock.h"

namespace orv {
namespace {

const QString kPayload = QStringLiteral("<b>Ujian</b> <img src=\"http://127.0.0.1:1/x.png\">");

TEST(PlainTextLabels, MarkupInShownTextsStaysText) {
  test::FakeClock clock;
  AudioService audio(clock,
                     [](const QString& id) { return std::make_unique<SilentAudioPlayer>(id); }, {});
  struct Case {
    const char* surface;
    std::function<QWidget*()> make;
  };
  const Case cases[] = {
      {"dialog title and message",
       [] {
         auto* d = new ui::DialogFrame;
         d->setTitle(kPayload, ui::Icon::Error, Qt::red);
         d->addMessage(kPayload);
         return d;
       }},
      {"card title and subtitle", [] { return new ui::Card(kPayload, kPayload); }},
      {"busy overlay status and server",
       [] {
         auto* b = new entry::BusyOverlay(kPayload, nullptr);
         b->setText(kPayload);
         return b;
       }},
      {"waiting page detail",
       [] {
         auto* w = new exam::WaitingPage;
         w->setState(kPayload, 8);
         return w;
       }},
      {"install card status",
       [] {
         auto* c = new exam::InstallCard;
         c->setState(false, kPayload);
         return c;
       }},
      {"menu header",
       [] {
         auto* m = new ui::PopupMenu;
         m->addHeader(kPayload, Qt::black, true);
         return m;
       }},
      {"alarm headline and message",
       [&audio] { return new AlarmOverlay(kPayload, kPayload, QString(), audio); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.surface);
    std::unique_ptr<QWidget> w(c.make());
    int shown = 0;
    for (QLabel* label : w->findChildren<QLabel*>()) {
      if (!label->text().contains(QStringLiteral("<img"))) continue;
      ++shown;
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    EXPECT_GT(shown, 0) << "the payload is shown by no label";
  }
}

// A wrapped line never parts a figure from its unit or from what it is counted against.
TEST(PlainTextLabels, FiguresKeepTheirUnitsAndCountsTogether) {
  const QChar nb(0x00A0);
  const struct {
    QString in, out;
  } cases[] = {
      {"Mengunduh: 42% (0.6 / 1.5 MB)...",
       QString("Mengunduh: 42% (0.6") + nb + '/' + nb + "1.5" + nb + "MB)..."},
      {"48.6 MB", QString("48.6") + nb + "MB"},
      {"Percobaan 1 dari 3 / ulangi", "Percobaan 1 dari 3 / ulangi"},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::keepFiguresTogether(c.in), c.out) << qPrintable(c.in);
}

}  // namespace
}  // namespace orv
