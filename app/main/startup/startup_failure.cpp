/*
 * Carries a start-up error from the step that failed to the text the user sees.
 * StartupFailure::from flattens the error's description to one line once, and that line becomes
 * message(); summaryLine shortens it for the screen, while copyDetails keeps it whole and adds the
 * database path and stack. Both helpers at the end are free functions and keep no state.
 */
#include "main/startup/startup_failure.h"

#include "core/text.h"

#include <QRegularExpression>

namespace qv {

StartupFailure::StartupFailure(QString step, QString message, QString stack, QString databasePath,
                               std::exception_ptr cause)
    : QvError(std::move(message)),
      step_(std::move(step)),
      stack_(std::move(stack)),
      databasePath_(std::move(databasePath)),
      cause_(std::move(cause)) {}

StartupFailure StartupFailure::from(QString databasePath, std::exception_ptr error, QString stack, QString step) {
  // Read the error before the return statement moves it away.
  QString message = normalizeErrorMessage(describeException(error));
  return StartupFailure(std::move(step), std::move(message), std::move(stack), std::move(databasePath),
                        std::move(error));
}

StartupFailure StartupFailure::withDatabasePath(QString path) const {
  // The stored message is already normalised, so the constructor takes it as it is.
  return StartupFailure(step_, message(), stack_, std::move(path), cause_);
}

QString StartupFailure::summaryLine() const {
  return QStringLiteral("Failed during ") + step_ + QStringLiteral(": ") + truncateForUi(message());
}

QString StartupFailure::copyDetails() const {
  return QStringLiteral("Failed during ") + step_ + QStringLiteral(": ") + message() + QStringLiteral("\nDatabase: ") +
         databasePath_ + QStringLiteral("\n\n") + stack_;
}

QString normalizeErrorMessage(const QString& text) {
  static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
  static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
  QStringList pieces;
  for (const QString& piece : text.split(lineBreaks)) {
    const QString trimmed = trimUnicode(piece);
    if (!trimmed.isEmpty()) pieces << trimmed;
  }
  QString joined = pieces.join(u' ');
  // A tab inside a line survives until here: "a\r\n\r\n  b\tc" is joined as "a b\tc" and ends as
  // "a b c".
  return trimUnicode(joined.replace(blanks, QStringLiteral(" ")));
}

QString truncateForUi(const QString& text) {
  if (text.size() <= 200) return text;
  // With the ellipsis the result is at most 200 units, so 201 units become 199 plus one.
  return cutToCodeUnits(text, 199) + QChar(0x2026);
}

}  // namespace qv
