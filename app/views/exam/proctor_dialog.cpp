#include "app/views/exam/proctor_dialog.h"

#include <qcorotimer.h>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/core/models/exit_code_digest.h"
#include "app/core/platform/worker_thread.h"
#include "app/core/services/activity_logger.h"
#include "app/core/services/audio_service.h"
#include "app/core/services/proctor_lock_service.h"
#include "app/views/exam/exit_code_attempts.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/overlay_stack.h"
#include "app/views/ui/plain_label.h"
#include "app/views/ui/theme.h"

namespace orv {

namespace {
constexpr auto kLockOpenIcon = static_cast<ui::Icon>(0xe898);  // lock_open
constexpr auto kExitIcon = static_cast<ui::Icon>(0xe879);      // exit_to_app

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// Whole seconds, rounded up: the line never shows 0:00 while tries are still refused.
qint64 secondsLeft(std::chrono::milliseconds remaining) { return (remaining.count() + 999) / 1000; }
}  // namespace

QString ProctorDialog::lockoutText(std::chrono::milliseconds remaining) {
  const qint64 s = secondsLeft(remaining);
  return QStringLiteral("Terlalu banyak kode salah. Coba lagi dalam %1:%2.")
      .arg(s / 60)
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString examServerPasswordHash(const QString& password) {
  return QString::fromLatin1(
      QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool exitCodeAccepted(const ExamSession& session, const QString& entered) {
  if (!session.requiresExitCode()) return true;
  const QString code = entered.trimmed();
  // Upper case on both sides, as the digest does: direct sessions keep the case of their
  // payload.
  if (session.exitCode() && code.toUpper() == session.exitCode()->toUpper()) return true;
  if (session.exitPasswordHash() &&
      examServerPasswordHash(code).compare(*session.exitPasswordHash(), Qt::CaseInsensitive) == 0)
    return true;
  return session.exitCodeDigest() && verifyExitCodeDigest(code, *session.exitCodeDigest());
}

ProctorDialog::ProctorDialog(ExamSession session, ProctorLockService& lock, AudioService& audio,
                             ActivityLogger& activity, std::shared_ptr<ExitCodeAttempts> attempts,
                             std::optional<QString> googleEmail,
                             std::chrono::milliseconds confirmPause, QWidget* parent)
    : ui::DialogFrame(parent),
      session_(std::move(session)),
      lock_(lock),
      audio_(audio),
      activity_(activity),
      attempts_(std::move(attempts)),
      confirmPause_(confirmPause) {
  setPreferredWidth(460);
  const QColor light(0xE2E8F0);

  message_ = addMessage(QString());
  ui::setTextColor(message_, light);

  if (session_.requiresExitCode()) {
    codeField_ = new QLineEdit;
    codeField_->setEchoMode(QLineEdit::Password);
    codeField_->setPlaceholderText(QStringLiteral("Kode keluar ujian"));
    codeField_->setAccessibleName(QStringLiteral("Kode keluar ujian"));
    codeField_->setMinimumHeight(40);
    ui::styleTextField(codeField_);
    content()->addWidget(codeField_);
    wrongLine_ = ui::plainLabel(kWrongCodeText);
    wrongLine_->setWordWrap(true);
    ui::setTextColor(wrongLine_, QColor(0xF87171));
    content()->addWidget(wrongLine_);
    lockoutLine_ = ui::plainLabel();
    lockoutLine_->setWordWrap(true);
    ui::setTextColor(lockoutLine_, QColor(0xFBBF24));
    lockoutLine_->setAccessibleName(QStringLiteral("Hitung mundur kode keluar"));
    content()->addWidget(lockoutLine_);
    connect(codeField_, &QLineEdit::textEdited, this, [this] {
      if (!wrongCode_) return;
      wrongCode_ = false;
      _rebuild();
    });
    connect(codeField_, &QLineEdit::returnPressed, this, [this] { _confirmAndExit(); });
  }

  googleFrame_ = new QWidget;
  googleFrame_->setObjectName(QStringLiteral("googleFrame"));
  googleFrame_->setStyleSheet(QStringLiteral(
      "#googleFrame { border: 1px solid rgba(255,255,255,0.25); border-radius: 10px; }"));
  auto* row = new QHBoxLayout(googleFrame_);
  row->setContentsMargins(10, 8, 10, 8);
  clearGoogle_ = new QCheckBox;
  clearGoogle_->setAccessibleName(QStringLiteral("Logout & hapus sesi Akun Google"));
  row->addWidget(clearGoogle_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  auto* title = ui::plainLabel(QStringLiteral("Logout & hapus sesi Akun Google"));
  ui::setTextColor(title, Qt::white);
  QFont titleFont = title->font();
  titleFont.setBold(true);
  title->setFont(titleFont);
  auto* hint = ui::plainLabel(
      googleEmail && !googleEmail->isEmpty()
          ? QStringLiteral("Akun: ") + *googleEmail +
                QStringLiteral("\nCentang manual jika memakai PC bersama / selesai ujian.")
          : QStringLiteral(
                "Centang manual jika ingin logout & hapus sesi Google (misal di PC Lab bersama)."));
  hint->setWordWrap(true);
  ui::setTextColor(hint, light);
  texts->addWidget(title);
  texts->addWidget(hint);
  row->addLayout(texts, 1);
  content()->addWidget(googleFrame_);

  cancel_ = addButton(
      new ui::TextButton(QStringLiteral("Batal"), std::nullopt, ui::color(0xE2E8F0)), std::nullopt);
  connect(cancel_, &QAbstractButton::clicked, this, [this] {
    if (busy_) return;
    done(QVariant::fromValue(ProctorDialogResult{ProctorAction::cancelled, false}));
  });
  confirm_ = addButton(new ui::FilledButton(QStringLiteral("Kembali ke Menu"), ui::Icon::Logout,
                                            ui::color(ui::colors::kRedLight)),
                       std::nullopt);
  connect(confirm_, &QAbstractButton::clicked, this, [this] { _confirmAndExit(); });
  setDefaultButton(confirm_);

  connect(&lock_, &ProctorLockService::exitLockedChanged, this, [this] { _rebuild(); });
  _rebuild();
  if (codeField_) setFocusProxy(codeField_);
  // Reopened during a lockout: the countdown goes on where it was.
  if (_lockedOut()) _countDown();
}

bool ProctorDialog::_lockedOut() const {
  return session_.requiresExitCode() && attempts_ && attempts_->lockedOut();
}

QCoro::Task<> ProctorDialog::_countDown() {
  if (countingDown_) co_return;
  countingDown_ = true;
  QPointer<ProctorDialog> self(this);
  const std::shared_ptr<ExitCodeAttempts> attempts = attempts_;
  while (attempts->lockedOut()) {
    _rebuild();
    // Wake at the next whole second of the countdown.
    const auto remaining = attempts->remaining();
    const auto step = remaining.count() % 1000 ? std::chrono::milliseconds(remaining.count() % 1000)
                                               : std::chrono::milliseconds(1000);
    co_await attempts->clock().sleep(step);
    if (!self) co_return;
  }
  countingDown_ = false;
  _rebuild();
  if (codeField_ && codeField_->isVisible()) codeField_->setFocus(Qt::OtherFocusReason);
}

void ProctorDialog::_rebuild() {
  lockedView_ = lock_.exitLocked();
  if (lockedView_) {
    setTitle(QStringLiteral("Akses Keluar Dikunci"), ui::Icon::Lock,
             ui::color(ui::colors::kRedLight), Qt::white);
    message_->setText(
        QStringLiteral("Pengawas sedang mengaktifkan Exit-Lock pada PC Lab ini. Anda tidak dapat "
                       "keluar sampai pengawas mengizinkan."));
    confirm_->setText(QStringLiteral("Terkunci Pengawas"));
    confirm_->setGlyph(ui::Icon::Lock);
    confirm_->setAccent(ui::color(0x64748B));
    confirm_->setShownWhileDisabled(true);
  } else {
    confirm_->setShownWhileDisabled(false);
    setTitle(QStringLiteral("Akhiri Sesi Ujian?"), kExitIcon, ui::color(ui::colors::kAmber),
             Qt::white);
    message_->setText(
        QStringLiteral("Pastikan jawaban ujian sudah dikirim (Submit) sebelum keluar dari halaman "
                       "soal ini."));
    confirm_->setText(QStringLiteral("Kembali ke Menu"));
    confirm_->setGlyph(ui::Icon::Logout);
    confirm_->setAccent(ui::color(ui::colors::kRedLight));
  }
  const bool lockedOut = _lockedOut();
  if (!lockedView_ && lockedOut) {
    // Waiting out the wrong codes: the button stays in sight, greyed.
    confirm_->setAccent(ui::color(0x64748B));
    confirm_->setShownWhileDisabled(true);
  }
  if (codeField_) {
    codeField_->setVisible(!lockedView_);
    codeField_->setEnabled(!busy_ && !lockedOut);
    wrongLine_->setVisible(!lockedView_ && wrongCode_ && !lockedOut);
    lockoutLine_->setVisible(!lockedView_ && lockedOut);
    if (lockedOut) lockoutLine_->setText(lockoutText(attempts_->remaining()));
  }
  googleFrame_->setVisible(!lockedView_);
  clearGoogle_->setEnabled(!busy_);
  cancel_->setEnabled(!busy_);
  confirm_->setEnabled(!busy_ && !lockedView_ && !lockedOut);
  // While busy the button shows it is working in place of its icon, still readable.
  confirm_->setBusy(busy_ && !lockedView_);
  if (busy_ && !lockedView_) confirm_->setShownWhileDisabled(true);
  update();
}

bool ProctorDialog::_stillShown() const {
  const ui::OverlayStack* stack = ui::OverlayStack::of(this);
  return stack && stack->isOpen(this);
}

QCoro::Task<> ProctorDialog::_confirmAndExit() {
  if (busy_) co_return;
  // Read again at the press: a lock that arrived after the last rebuild still refuses.
  if (lock_.exitLocked()) {
    _rebuild();
    co_return;
  }
  // Too many wrong codes: no try is taken, not even the right code, until the wait is over.
  if (_lockedOut()) {
    _rebuild();
    co_return;
  }
  QPointer<ProctorDialog> self(this);
  busy_ = true;
  _rebuild();
  if (session_.requiresExitCode()) {
    // The digest check is a slow key derivation: it runs on a worker while the dialog shows
    // that it is busy.
    QCoro::Task<bool> check =
        runOnWorker([session = session_, entered = codeField_ ? codeField_->text() : QString()] {
          return exitCodeAccepted(session, entered);
        });
    const bool accepted = co_await check;
    if (!self || !_stillShown()) co_return;
    if (attempts_) {
      if (accepted) {
        attempts_->recordRight();
      } else if (const auto wait = attempts_->recordWrong()) {
        activity_.log(QStringLiteral("EXIT_CODE_LOCKOUT"),
                      QString::number(ExitCodeAttempts::kWrongBeforeLockout) +
                          QStringLiteral(" kode keluar salah berturut-turut: percobaan ditolak "
                                         "selama ") +
                          QString::number(wait->count() / 1000) +
                          QStringLiteral(" detik (penguncian ke-") +
                          QString::number(attempts_->lockouts()) + ')');
      }
    }
    // A lock that arrived during the check still refuses.
    if (!accepted || lock_.exitLocked()) {
      busy_ = false;
      wrongCode_ = !accepted;
      _rebuild();
      if (_lockedOut()) {
        _countDown();
        co_return;
      }
      // The field was disabled during the check and lost the focus: give it back, with the
      // wrong code selected, so the proctor can type the right one at once.
      if (codeField_ && codeField_->isVisible()) {
        codeField_->setFocus(Qt::OtherFocusReason);
        codeField_->selectAll();
      }
      co_return;
    }
  }
  const bool clearGoogle = clearGoogle_->isChecked();
  activity_.log(QStringLiteral("EXAM_EXIT_CONFIRMED"),
                QStringLiteral("Pengguna mengonfirmasi keluar sesi ujian (clearGoogle=") +
                    boolText(clearGoogle) + ')');

  AudioService& audio = audio_;
  try {
    co_await audio.playProctorMasterBeep();
  } catch (...) {
  }
  if (!self || !_stillShown()) co_return;
  co_await QCoro::sleepFor(confirmPause_);
  if (!self || !_stillShown()) co_return;
  done(QVariant::fromValue(ProctorDialogResult{ProctorAction::exitCleanly, clearGoogle}));
}

QCoro::Task<std::optional<ProctorDialogResult>> ProctorDialog::show(ui::OverlayStack& stack,
                                                                    ProctorDialog* dialog) {
  const QVariant r = co_await stack.showDialog(dialog, /*dismissOnScrimTap=*/false);
  if (!r.canConvert<ProctorDialogResult>() || !r.isValid()) co_return std::nullopt;
  co_return r.value<ProctorDialogResult>();
}

void ProctorDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::kRadiusDialog,
                      ui::kRadiusDialog);
  p.fillPath(path, ui::color(ui::colors::kNavy));
}

}  // namespace orv
