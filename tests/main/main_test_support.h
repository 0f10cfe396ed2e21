#pragma once

// Shared by the tests of the application module: the exit lines of a
// captured log.

#include <QString>
#include <QStringList>
#include <string>

namespace qv::test {

// The lines of `captured` standard error that begin "exit: ", in order.
QStringList exitLines(const std::string& captured);
// Every line of `captured`.
QStringList lines(const std::string& captured);
// `lines` with every "<digits> ms" made "N ms" ("closed in 12 ms" →
// "closed in N ms").
QStringList withoutMilliseconds(const QStringList& lines);

}  // namespace qv::test
