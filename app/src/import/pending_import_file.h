#pragma once

#include <QList>
#include <QObject>
#include <QUrl>
#include <optional>

namespace qv {

// The files handed to the application from outside, waiting to be
// imported: a list of file URIs, or none (the start). The home view listens
// and, for more than one file, opens the batch import over an
// OpenedFilesImportFolder of them. One instance for the process, made on
// first use. UI thread only.
class PendingImportFile : public QObject {
  Q_OBJECT

 public:
  // The process-wide instance. The first call needs a running
  // QCoreApplication.
  static PendingImportFile& instance();

  const std::optional<QList<QUrl>>& value() const { return value_; }
  // Holds `uris` and announces it, also when they equal what is held (the
  // same files opened again are a new request).
  void setValue(std::optional<QList<QUrl>> uris);
  // The held URIs, and none held from now on (announced when something was
  // held).
  std::optional<QList<QUrl>> consume();

  // Tests only: back to holding none, without announcing it.
  static void resetForTesting();

 signals:
  // After every change of the held value; read it with value().
  void changed();

 private:
  PendingImportFile() = default;

  std::optional<QList<QUrl>> value_;
};

}  // namespace qv
