/*
 * Builds the message of a refused write: describe() puts the printed form on the first line, then
 * adds lines such as "bandId: a value is required".
 */
#include "db/tables/table_errors.h"

namespace qv {
namespace {

QString describe(const QString& printedForm, const QList<ValidationProblem>& problems) {
  QString text = QStringLiteral("Invalid data in %1:").arg(printedForm);
  for (const auto& problem : problems) {
    text += u'\n' + problem.field + QStringLiteral(": ") +
            (problem.reason == ValidationProblem::Reason::NotNullable ? QStringLiteral("may not be null")
                                                                      : QStringLiteral("a value is required"));
  }
  return text;
}

}  // namespace

// The base class is initialized before problems_, so describe() reads the list before it is moved
// from.
InvalidDataError::InvalidDataError(const QString& printedForm, QList<ValidationProblem> problems,
                                   std::source_location where)
    : QvError(describe(printedForm, problems), where), problems_(std::move(problems)) {}

}  // namespace qv
