#pragma once

#include "art/sync/revisioned_blob_target.h"
#include "art/sync/revisioned_blob_transport.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>

namespace qv::test {

// Holds a scripted call until the test opens it.
class BlobGate : public QObject {
  Q_OBJECT
 public:
  void open() {
    open_ = true;
    Q_EMIT opened();
  }
  bool isOpen() const { return open_; }
  // Whether a call has reached the gate.
  bool reached = false;

 Q_SIGNALS:
  void opened();

 private:
  bool open_ = false;
};

// Guarding documents and objects in memory, with the behaviour of the real
// transport: a read or write of a missing document fails, a missing object
// reads as none and its deletion fails. Every call is recorded as a line
// ("read <path>", "write <path> <n>", "get <object>", "put <object>",
// "delete <object>"); any call can be made to fail or to wait at a gate.
// UI thread.
class InMemoryBlobTransport : public RevisionedBlobTransport {
 public:
  // The document at `path` with `field` set to `revision` (absent when none).
  void putDocument(const QString& path, std::optional<qint64> revision,
                   const QString& field = QStringLiteral("artRev"));
  void removeDocument(const QString& path) { documents_.remove(path); }
  bool hasDocument(const QString& path) const { return documents_.contains(path); }
  std::optional<qint64> revisionAt(const QString& path, const QString& field = QStringLiteral("artRev")) const;

  void putObject(const QString& name, QByteArray bytes) { objects_.insert(name, std::move(bytes)); }
  bool hasObject(const QString& name) const { return objects_.contains(name); }
  std::optional<QByteArray> object(const QString& name) const;
  QStringList objectNames() const { return objects_.keys(); }

  // The next call of `op` ("read", "write", "get", "put", "delete"), for
  // revision `revision` when not 0, fails with `error` (before doing
  // anything) or waits at the gate given back.
  void failNext(const QString& op, std::exception_ptr error, qint64 revision = 0);
  std::shared_ptr<BlobGate> holdNext(const QString& op, qint64 revision = 0);

  const QStringList& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }
  // Calls of `op` running now, and the most there ever were at once.
  int running(const QString& op) const { return running_.value(op); }
  int mostRunning(const QString& op) const { return mostRunning_.value(op); }

  QCoro::Task<std::optional<qint64>> readRevision(RevisionedBlobTarget target) override;
  QCoro::Task<> writeRevision(RevisionedBlobTarget target, qint64 revision) override;
  QCoro::Task<std::optional<QByteArray>> getBytes(RevisionedBlobTarget target, qint64 revision) override;
  QCoro::Task<> putBytes(RevisionedBlobTarget target, qint64 revision, QByteArray bytes) override;
  QCoro::Task<> deleteObject(RevisionedBlobTarget target, qint64 revision) override;

 private:
  struct Script {
    QString op;
    qint64 revision = 0;
    std::exception_ptr error;
    std::shared_ptr<BlobGate> gate;
  };
  // Records the call, then fails or waits as scripted.
  QCoro::Task<> enter(QString op, qint64 revision, QString line);
  void leave(const QString& op) { --running_[op]; }

  QMap<QString, QMap<QString, std::optional<qint64>>> documents_;
  QMap<QString, QByteArray> objects_;
  QList<Script> scripts_;
  QStringList calls_;
  QMap<QString, int> running_;
  QMap<QString, int> mostRunning_;
};

}  // namespace qv::test
