#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <source_location>

namespace qv {

// Base of the application's typed exceptions. message() is the wording a user
// may read; what() gives the same text as UTF-8 for logs and test output.
// C++ exceptions carry no stack trace, so ours keep the place they were made
// (the throw site, as the default argument is taken where it is called).
class QvError : public std::exception {
 public:
  explicit QvError(QString message, std::source_location where = std::source_location::current());
  const QString& message() const noexcept { return message_; }
  const char* what() const noexcept override { return utf8_.constData(); }
  const std::source_location& where() const noexcept { return where_; }

 private:
  QString message_;
  QByteArray utf8_;
  std::source_location where_;
};

// A call made when the object was in the wrong state for it.
class StateError : public QvError {
 public:
  using QvError::QvError;
};

// An argument that the callee refuses.
class ArgumentError : public QvError {
 public:
  using QvError::QvError;
};

// Text that does not have the expected format (JSON, numbers, patterns).
class FormatError : public QvError {
 public:
  using QvError::QvError;
};

// An index or value outside its allowed range.
class RangeError : public QvError {
 public:
  using QvError::QvError;
};

// The message of any exception: message() for ours, what() for the rest.
QString describeException(std::exception_ptr error);

// The stack text of an error: "at <qualified function> (<source file>:<line>)"
// for ours, empty for any other. A source below app/ is written
// "package:quorvella/" + its path below app/ ("package:quorvella/src/sync/
// push_engine.cpp"); one in host/ or tests/ keeps its path from the checkout.
QString stackTextOf(std::exception_ptr error);

// Whether `error` holds an exception of type E or one derived from it; false
// for null.
template <class E>
bool holds(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace qv
