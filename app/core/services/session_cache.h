// The per-PC cache of resolved sessions ("talvexor_sessions_cache.json" in the temporary
// folder), so an exam opened once can be opened again while the exam server is down.
//
// The file is readable by the student, so it never holds an exit code: `exit_code` is written
// as null and `exit_code_digest` holds a salted PBKDF2 digest of it (exit_code_digest.h).
// A save rewrites the whole file through a temporary file and a rename, so a crash leaves the
// old or the new file; saves run to the end without suspending, so on the module's one
// thread two saves never interleave.
#pragma once

#include <QString>
#include <optional>

#include "app/core/models/exam_session.h"

namespace orv {

class Clock;

class SessionCache {
 public:
  static inline const QString kFileName = QStringLiteral("talvexor_sessions_cache.json");

  // `tempDir`: the folder of the file; `clock`: for `cached_at`.
  SessionCache(QString tempDir, ExamSessionDefaults defaults, const Clock& clock);

  QString filePath() const { return filePath_; }

  // Stores `session` under `key` in upper case. Failures are printed and swallowed; a file
  // that cannot be read or parsed is left as it is and not updated.
  void save(const QString& key, const ExamSession& session) const;
  // The session stored under `key` in upper case, with `code` = `key` as given.
  std::optional<ExamSession> load(const QString& key) const;

 private:
  QString filePath_;
  ExamSessionDefaults defaults_;
  const Clock& clock_;
};

}  // namespace orv
