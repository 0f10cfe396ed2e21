#pragma once

#include "core/errors.h"

#include <QString>
#include <exception>

namespace qv {

// The path a failure carries until the sequence gives it the resolved one.
inline constexpr char16_t kUnknownDatabasePath[] = u"(unknown)";
// The resolved path itself when resolving it failed.
inline constexpr char16_t kUndeterminedDatabasePath[] = u"(database path could not be determined)";
// The step of a failure outside every labelled step.
inline constexpr char16_t kUnlabelledStartupStep[] = u"startup";

// A start-up error: the step that failed, the error's normalised message,
// its stack text, the database path and the error itself. message() is the
// normalised message.
class StartupFailure : public QvError {
 public:
  // `stack`: the error's stack text (stackTextOf).
  static StartupFailure from(QString databasePath, std::exception_ptr error, QString stack, QString step);

  const QString& step() const { return step_; }
  const QString& stack() const { return stack_; }
  const QString& databasePath() const { return databasePath_; }
  const std::exception_ptr& cause() const { return cause_; }

  // A copy with only the path replaced.
  StartupFailure withDatabasePath(QString path) const;
  // "Failed during <step>: <message cut for the screen>".
  QString summaryLine() const;
  // "Failed during <step>: <full message>\nDatabase: <path>\n\n<stack>".
  QString copyDetails() const;

 private:
  StartupFailure(QString step, QString message, QString stack, QString databasePath, std::exception_ptr cause);

  QString step_;
  QString stack_;
  QString databasePath_;
  std::exception_ptr cause_;
};

// Thrown at a start-up checkpoint that finds the exit flag set.
class StartupStoppedByExit : public std::exception {
 public:
  const char* what() const noexcept override { return "startup stopped by exit"; }
};

// The text of an error as one line: split at every run of line breaks, each
// piece trimmed, empty pieces dropped, joined with one blank, every run of
// blanks and tabs made one blank, trimmed.
QString normalizeErrorMessage(const QString& text);

// Text longer than 200 UTF-16 code units becomes its first 199 followed by
// "…" (198 when the cut would split a surrogate pair); shorter text stays.
QString truncateForUi(const QString& text);

}  // namespace qv
