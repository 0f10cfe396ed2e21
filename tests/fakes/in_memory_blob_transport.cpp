/*
 * Plays a remote blob store from maps in memory, with calls that can be counted, failed or held.
 * Each transport operation first awaits enter(), which logs it and applies a matching script, then
 * calls leave() and touches the maps. Because the maps are read after the wait, a held operation
 * sees changes made while it was held.
 */
#include "fakes/in_memory_blob_transport.h"

#include "art/sync/revisioned_blob_protocol.h"
#include "core/errors.h"

#include <qcoro/qcorosignal.h>

namespace qv::test {

void InMemoryBlobTransport::putDocument(const QString& path, std::optional<qint64> revision, const QString& field) {
  documents_[path].insert(field, revision);
}

std::optional<qint64> InMemoryBlobTransport::revisionAt(const QString& path, const QString& field) const {
  // An absent document, an absent field and a field stored without a revision all read as none
  // here; hasDocument() tells the first case apart.
  return documents_.value(path).value(field);
}

std::optional<QByteArray> InMemoryBlobTransport::object(const QString& name) const {
  const auto it = objects_.constFind(name);
  if (it == objects_.constEnd()) return std::nullopt;
  return *it;
}

void InMemoryBlobTransport::failNext(const QString& op, std::exception_ptr error, qint64 revision) {
  scripts_.append(Script{op, revision, std::move(error), nullptr});
}

std::shared_ptr<BlobGate> InMemoryBlobTransport::holdNext(const QString& op, qint64 revision) {
  auto gate = std::make_shared<BlobGate>();
  scripts_.append(Script{op, revision, nullptr, gate});
  return gate;
}

QCoro::Task<> InMemoryBlobTransport::enter(QString op, qint64 revision, QString line) {
  calls_.append(line);
  // Counts the call before any wait, so held calls count as running. With two puts held and a
  // third entering, running and the peak both become 3; the peak stays 3 after they leave.
  mostRunning_[op] = std::max(mostRunning_.value(op), ++running_[op]);
  std::optional<Script> script;
  for (qsizetype i = 0; i < scripts_.size(); ++i) {
    // A script with revision 0 fits any revision, and the oldest fitting script wins. With scripts
    // for put 3 and then any put, a put of 2 takes the second and leaves the first waiting. Reads
    // enter with revision 0, so a script for a read must use 0 too.
    if (scripts_[i].op != op || (scripts_[i].revision != 0 && scripts_[i].revision != revision)) continue;
    script = scripts_.takeAt(i);
    break;
  }
  if (!script) co_return;
  if (script->gate) {
    std::shared_ptr<BlobGate> gate = script->gate;
    gate->reached = true;
    // A gate opened before the call arrives has already emitted its signal, so waiting for it then
    // would never end.
    if (!gate->isOpen()) co_await qCoro(gate.get(), &BlobGate::opened);
  }
  if (script->error) {
    // The caller's own leave() comes after its await and is skipped when this throws, so the
    // running count is lowered here.
    leave(op);
    std::rethrow_exception(script->error);
  }
}

QCoro::Task<std::optional<qint64>> InMemoryBlobTransport::readRevision(RevisionedBlobTarget target) {
  auto entering = enter(QStringLiteral("read"), 0, QStringLiteral("read ") + target.documentPath);
  co_await std::move(entering);
  leave(QStringLiteral("read"));
  if (!documents_.contains(target.documentPath)) throw missingRevisionDoc(target);
  co_return documents_.value(target.documentPath).value(target.revisionField);
}

QCoro::Task<> InMemoryBlobTransport::writeRevision(RevisionedBlobTarget target, qint64 revision) {
  auto entering =
      enter(QStringLiteral("write"), revision, QStringLiteral("write %1 %2").arg(target.documentPath).arg(revision));
  co_await std::move(entering);
  leave(QStringLiteral("write"));
  if (!documents_.contains(target.documentPath)) throw StateError(QStringLiteral("NOT_FOUND: no document to update"));
  // Sets just the named field; other revision fields of the document stay as they were.
  documents_[target.documentPath].insert(target.revisionField, revision);
}

QCoro::Task<std::optional<QByteArray>> InMemoryBlobTransport::getBytes(RevisionedBlobTarget target, qint64 revision) {
  const QString name = target.objectNameOf(revision);
  auto entering = enter(QStringLiteral("get"), revision, QStringLiteral("get ") + name);
  co_await std::move(entering);
  leave(QStringLiteral("get"));
  co_return object(name);
}

QCoro::Task<> InMemoryBlobTransport::putBytes(RevisionedBlobTarget target, qint64 revision, QByteArray bytes) {
  const QString name = target.objectNameOf(revision);
  auto entering = enter(QStringLiteral("put"), revision, QStringLiteral("put ") + name);
  co_await std::move(entering);
  leave(QStringLiteral("put"));
  objects_.insert(name, std::move(bytes));
}

QCoro::Task<> InMemoryBlobTransport::deleteObject(RevisionedBlobTarget target, qint64 revision) {
  const QString name = target.objectNameOf(revision);
  auto entering = enter(QStringLiteral("delete"), revision, QStringLiteral("delete ") + name);
  co_await std::move(entering);
  leave(QStringLiteral("delete"));
  if (objects_.remove(name) == 0) throw StateError(QStringLiteral("object-not-found"));
}

}  // namespace qv::test
