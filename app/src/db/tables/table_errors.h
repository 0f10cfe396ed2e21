#pragma once

#include "core/errors.h"

#include <QList>
#include <QString>

namespace qv {

// One problem validation found in a write, under the row field name.
struct ValidationProblem {
  enum class Reason { NotNullable, RequiredMissing };
  QString field;  // "bandId", not "band_id"
  Reason reason = Reason::RequiredMissing;

  friend bool operator==(const ValidationProblem&, const ValidationProblem&) = default;
};

// A write refused by validation before any SQL ran. The message names the
// row or change set by its printed form, then one line per problem in
// recording order.
class InvalidDataError : public QvError {
 public:
  InvalidDataError(const QString& printedForm, QList<ValidationProblem> problems,
                   std::source_location where = std::source_location::current());
  const QList<ValidationProblem>& problems() const { return problems_; }

 private:
  QList<ValidationProblem> problems_;
};

// A result row without a value (NULL or no such column) for a NOT NULL
// column; the query that read it fails.
class NullValueError : public QvError {
 public:
  using QvError::QvError;
};

}  // namespace qv
