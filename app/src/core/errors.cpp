#include "core/errors.h"

namespace qv {

QvError::QvError(QString message, std::source_location where)
    : message_(std::move(message)), utf8_(message_.toUtf8()), where_(where) {}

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

QString stackTextOf(std::exception_ptr error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const QvError& e) {
    QString file = QString::fromUtf8(e.where().file_name());
    // Build machines differ in where the checkout lives; the part from the
    // source folders on is what a reader can look up. The build writes the
    // names from the checkout's root ("app/…"), older ones in full.
    if (!file.startsWith(u'/')) file.prepend(u'/');
    qsizetype at = -1;
    QString root;
    for (const QString& folder : {QStringLiteral("/app/"), QStringLiteral("/host/"), QStringLiteral("/tests/")}) {
      const qsizetype found = file.lastIndexOf(folder);
      if (found > at) {
        at = found;
        root = folder;
      }
    }
    // The application's own sources read as the package paths that the
    // diagnostics frames look for.
    if (root == u"/app/") {
      file = QStringLiteral("package:quorvella/") + file.mid(at + root.size());
    } else if (at >= 0) {
      file = file.mid(at + 1);
    }
    // The compiler's signature, cut to the qualified name (coroutines
    // otherwise show their frame type).
    QString function = QString::fromUtf8(e.where().function_name()).section(u'(', 0, 0);
    function = function.section(u' ', -1);
    return QStringLiteral("at %1 (%2:%3)").arg(function, file).arg(e.where().line());
  } catch (...) {
    return {};
  }
}

}  // namespace qv
