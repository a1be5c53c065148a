// The exits that ask for no code — the host's exit chord and the emergency exit key — are
// closed under the proctor's exit lock and while the exam screen holds a session with an exit
// code or password hash; only the master chord stays open. The guard tells the host of the
// second (it follows the first itself) and writes every refused exit to the activity log.
#pragma once

#include <QString>

namespace orv {

class ActivityLogger;
class ProctorLockService;
class SecurityChannel;
class UnawaitedTasks;

inline constexpr char kExitRefusedCategory[] = "EXIT_REFUSED";

class ExitGuard {
 public:
  // `chordText`: the exit chord as the student types it, e.g. "Ctrl+K+M".
  ExitGuard(SecurityChannel& channel, ProctorLockService& lock, ActivityLogger& activity,
            UnawaitedTasks& tasks, QString chordText);
  ExitGuard(const ExitGuard&) = delete;
  ExitGuard& operator=(const ExitGuard&) = delete;

  // The exam screen, as it opens (with whether its session asks for a code) and closes.
  void setCodedExamOpen(bool open);
  bool noCodeExitsClosed() const;

  enum class Source { Host, Module };
  // A no-code exit was swallowed: by the host's keyboard hook, or by the module's key handler.
  void recordRefusedExit(Source source);

 private:
  SecurityChannel& channel_;
  ProctorLockService& lock_;
  ActivityLogger& activity_;
  UnawaitedTasks& tasks_;
  QString chordText_;
  bool codedExamOpen_ = false;
};

}  // namespace orv
