#include "app/views/entry/integrity_dialogs.h"
#include "app/views/ui/theme.h"

#include "app/core/services/security_channel.h"
#include "app/views/entry/entry_icons.h"
#include "app/views/entry/environment_dialogs.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/overlay_stack.h"

namespace orv::entry {

using namespace ui;

namespace {
constexpr char kOpenSettings[] = "open-dnd";
}

Icon warningIcon(IntegrityGuard::Problem problem) {
  switch (problem) {
    case IntegrityGuard::Problem::Bluetooth:
      return glyph::BluetoothDisabled;
    case IntegrityGuard::Problem::Headset:
      return glyph::HeadsetOff;
    case IntegrityGuard::Problem::MultipleDisplays:
      return Icon::DesktopWindows;
    case IntegrityGuard::Problem::RemoteSession:
      return glyph::ScreenShare;
    case IntegrityGuard::Problem::VirtualMachine:
      return glyph::DeveloperBoard;
  }
  return Icon::Warning;
}

DialogFrame* makeWarningDialog(Icon icon, const QString& message, const QString& title) {
  auto* d = new DialogFrame();
  d->setTitle(title, icon, ui::color(ui::colors::kStatusBad), ui::color(ui::colors::kSystemError));
  d->addMessage(message);
  d->addButton(new FilledButton(QStringLiteral("Saya Mengerti & Matikan"), std::nullopt,
                                ui::color(ui::colors::kStatusBad)),
               QVariant());
  return d;
}

DialogFrame* makeDndPermissionDialog() {
  auto* d = new DialogFrame();
  d->setTitle(QStringLiteral("Mode Jangan Ganggu (DND)"), glyph::DoNotDisturbOn,
              ui::color(ui::colors::kEnvironment));
  d->addMessage(QStringLiteral(
      "Untuk memblokir pop-up chat WhatsApp, panggilan masuk, dan notifikasi pesan saat ujian "
      "berlangsung, aktifkan izin akses \"Jangan Ganggu\"."));
  d->addButton(
      new TextButton(QStringLiteral("Lewati"), std::nullopt, ui::color(ui::colors::kNeutralAction)),
      QVariant());
  auto* open = new FilledButton(QStringLiteral("Buka Akses DND"), glyph::NotificationsOff,
                                color(colors::kPrimary));
  open->setObjectName(QString::fromLatin1(kOpenSettings));
  d->addButton(open, std::nullopt);
  return d;
}

QCoro::Task<> showWarningDialog(QPointer<QWidget> screen, Icon icon, QString message,
                                QString title) {
  OverlayStack* stack = screen ? OverlayStack::of(screen) : nullptr;
  if (!stack) co_return;
  co_await stack->showDialog(makeWarningDialog(icon, message, title), false);
}

QCoro::Task<> showDndPermissionDialog(QPointer<QWidget> screen, SecurityChannel& channel) {
  OverlayStack* stack = screen ? OverlayStack::of(screen) : nullptr;
  if (!stack) co_return;
  DialogFrame* d = makeDndPermissionDialog();
  QPointer<DialogFrame> dialog(d);
  auto* open = d->findChild<MaterialButton*>(QString::fromLatin1(kOpenSettings));
  QObject::connect(open, &QAbstractButton::clicked, d, [dialog, &channel] {
    [](QPointer<DialogFrame> dlg, SecurityChannel& ch) -> QCoro::Task<> {
      co_await ch.openDndSettings();
      if (dlg) dlg->done();
    }(dialog, channel);
  });
  co_await stack->showDialog(d, true);
}

QCoro::Task<bool> verifyExamEnvironment(QPointer<QWidget> screen, IntegrityGuard::Queries queries,
                                        SecurityChannel& channel,
                                        IntegrityGuard::EnvironmentQueries environment) {
  IntegrityGuard::Screen ui{
      [screen] { return !screen.isNull(); },
      [screen](IntegrityGuard::Warning w) {
        return showWarningDialog(screen, warningIcon(w.problem), w.message, w.title);
      },
      [screen, &channel] { return showDndPermissionDialog(screen, channel); },
      [screen](QStringList programs) { return showProhibitedProgramsDialog(screen, programs); },
  };
  co_return co_await IntegrityGuard::verifyExamEnvironment(std::move(queries), std::move(ui),
                                                           std::move(environment));
}

QCoro::Task<bool> verifyExamEnvironment(QPointer<QWidget> screen, SecurityChannel& channel,
                                        EnvironmentMonitor* monitor) {
  return verifyExamEnvironment(std::move(screen), IntegrityGuard::Queries::of(channel), channel,
                               monitor ? IntegrityGuard::EnvironmentQueries::of(*monitor)
                                       : IntegrityGuard::EnvironmentQueries{});
}

}  // namespace orv::entry
