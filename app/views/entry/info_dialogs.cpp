#include "app/views/entry/info_dialogs.h"
#include "app/views/ui/theme.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/views/entry/entry_icons.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/status_mark.h"

namespace orv::entry {

using namespace ui;

namespace {

MarkedLabel* addStatusLine(DialogFrame* d, const QString& text, const QColor& c) {
  auto* line = new MarkedLabel(text, d);
  line->setObjectName(QStringLiteral("statusLine"));
  line->setTextStyle(textFont(15, QFont::Bold), c);
  d->content()->addWidget(line);
  return line;
}

void addClose(DialogFrame* d) {
  d->addButton(new FilledButton(QStringLiteral("Tutup")), QVariant());
}

}  // namespace

DialogFrame* makeInfoDialog(const QString& title, Icon icon, const QColor& iconColor,
                            const QString& statusLine, const QColor& statusColor,
                            const QString& explanation) {
  auto* d = new DialogFrame();
  d->setTitle(title, icon, iconColor);
  addStatusLine(d, statusLine, statusColor);
  d->addMessage(explanation);
  addClose(d);
  return d;
}

DialogFrame* makeKioskDialog(QChar chordLetter1, QChar chordLetter2) {
  return makeInfoDialog(
      QStringLiteral("1. Kiosk Fullscreen Mode"), glyph::Fullscreen,
      ui::color(ui::colors::kEnvironment),
      QStringLiteral("Status: Otomatis Aktif (Kiosk Lockdown) ✅"), ui::color(ui::colors::kStatusOk),
      QStringLiteral(
          "Aplikasi berjalan dalam mode Borderless Fullscreen Kiosk dan diposisikan selalu di "
          "atas (HWND_TOPMOST) sehingga tidak dapat ditimpa oleh jendela aplikasi lain atau "
          "notifikasi antivirus. Navigasi terkunci dan fokus dikembalikan otomatis jika ada "
          "aplikasi lain mencoba mencuri fokus. Keluar darurat hanya melalui tombol CTRL + %1 "
          "+ %2.")
          .arg(chordLetter1.toUpper())
          .arg(chordLetter2.toUpper()));
}

DialogFrame* makeKeyboardHookDialog() {
  return makeInfoDialog(
      QStringLiteral("2. Proteksi Tombol & Shortcut"), Icon::Keyboard,
      ui::color(ui::colors::kKeyboardGuard), QStringLiteral("Status: Low-Level Hook Siap ✅"),
      ui::color(ui::colors::kStatusOk),
      QStringLiteral("Selama ujian berlangsung, hook keyboard native tingkat rendah "
                     "(WH_KEYBOARD_LL) memblokir pintasan berikut:\n"
                     "\n"
                     "• Tombol Windows (Start Menu)\n"
                     "• Alt + Tab (Pindah Aplikasi)\n"
                     "• Alt + Esc & Ctrl + Esc\n"
                     "• Alt + F4 (Tutup Paksa)"));
}

DialogFrame* makeTaskManagerDialog() {
  return makeInfoDialog(
      QStringLiteral("3. Kunci Task Manager"), Icon::Security, ui::color(ui::colors::kInstall),
      QStringLiteral("Status: Kebijakan Registry Siap ✅"), ui::color(ui::colors::kStatusOk),
      QStringLiteral("Selama ujian berjalan, kebijakan registry Windows (DisableTaskMgr) akan "
                     "diaktifkan secara otomatis untuk mencegah penutupan proses atau akses "
                     "Task Manager melalui Ctrl+Shift+Esc maupun Ctrl+Alt+Del."));
}

DialogFrame* makeDisplayDialog(bool singleDisplay) {
  return makeInfoDialog(
      QStringLiteral("4. Monitor & Display Tunggal"), Icon::DesktopWindows,
      ui::color(ui::colors::kDisplayGuard),
      singleDisplay ? QStringLiteral("Status: Layar Tunggal Terdeteksi ✅")
                    : QStringLiteral("Status: Layar Ganda Terdeteksi ❌"),
      singleDisplay ? ui::color(ui::colors::kStatusOkStrong) : ui::color(ui::colors::kStatusBad),
      QStringLiteral("Demi integritas ujian, komputer hanya diizinkan menggunakan 1 layar "
                     "monitor utama. Jika Anda menghubungkan proyektor atau monitor eksternal "
                     "kedua via HDMI/VGA, cabut kabel terlebih dahulu sebelum memulai ujian."));
}

DialogFrame* makeMultiDisplayDialog() {
  auto* d = new DialogFrame();
  d->setTitle(QStringLiteral("Terdeteksi Layar Ganda"), Icon::DesktopWindows,
              ui::color(ui::colors::kWarning));
  d->addMessage(QStringLiteral(
      "Aplikasi mendeteksi lebih dari satu monitor atau proyektor terhubung ke komputer ini.\n"
      "\n"
      "Demi keamanan ujian, harap cabut kabel HDMI/VGA monitor kedua sebelum memulai ujian."));
  d->addButton(new FilledButton(QStringLiteral("Mengerti")), QVariant());
  return d;
}

QString systemErrorText() {
  return QStringLiteral(
      "Terjadi kesalahan sistem: ujian belum dapat dibuka. Coba sekali lagi; bila tetap gagal, "
      "minta bantuan pengawas atau teknisi lab.");
}

DialogFrame* makeNotificationAlert(const QColor& c, Icon icon, const QString& message,
                                   const QString& title) {
  auto* d = new DialogFrame();
  d->setTitle(title, icon, c);
  d->addMessage(message);
  d->addButton(new TextButton(QStringLiteral("Lapor Kendala"), Icon::ReportProblem,
                              ui::color(ui::colors::kStatusBad)),
               QString::fromLatin1(kResultReport));
  d->addButton(new FilledButton(QStringLiteral("KEMBALI KE BERANDA")),
               QString::fromLatin1(kResultHome));
  return d;
}

DialogFrame* makeExitLockedDialog() {
  auto* d = new DialogFrame();
  d->setTitle(QStringLiteral("Akses Keluar Dikunci"), Icon::Lock,
              ui::color(ui::colors::kStatusBad));
  d->addMessage(QStringLiteral(
      "Mode Kunci Ujian (Exit-Lock) sedang diaktifkan oleh Pengawas.\n"
      "\n"
      "Anda tidak dapat menutup aplikasi selama mode ini aktif. Silakan hubungi pengawas "
      "ujian."));
  d->addButton(new FilledButton(QStringLiteral("Mengerti")), QVariant());
  return d;
}

DialogFrame* makeExitConfirmDialog() {
  auto* d = new DialogFrame();
  d->setTitle(QStringLiteral("Keluar Aplikasi"), glyph::ExitToApp,
              ui::color(ui::colors::kStatusBad));
  d->addMessage(
      QStringLiteral("Apakah Anda yakin ingin keluar dari aplikasi Talvexor Exam Orvanel?"));
  d->addButton(new TextButton(QStringLiteral("Batal")), QVariant());
  d->addButton(
      new FilledButton(QStringLiteral("Keluar"), std::nullopt, ui::color(ui::colors::kStatusBad)),
      QString::fromLatin1(kResultExit));
  return d;
}

}  // namespace orv::entry
