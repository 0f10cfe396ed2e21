#include "core/errors.h"

namespace qv {

QvError::QvError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

QString describeException(std::exception_ptr error) {
  if (!error) return QStringLiteral("no error");
  try {
    std::rethrow_exception(error);
  } catch (const QvError& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace qv
