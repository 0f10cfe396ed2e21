#pragma once

// A server store that forwards every call to another and lets a test act
// around a batch commit: once it was handed on, and once it was answered.

#include "sync/remote/remote_entity_store.h"

#include <qcoro/qcorotask.h>
#include <functional>
#include <memory>

namespace qv::test {

class WrappedServerStore final : public ServerDocReader {
 public:
  explicit WrappedServerStore(std::shared_ptr<ServerDocReader> inner) : inner_(std::move(inner)) {}

  // Runs once the commit's call was made, before its answer.
  std::function<void()> onBatchSent;
  // Runs once the server answered the commit; what it throws is the
  // commit's failure, as if the answer had been lost on the way.
  std::function<void()> afterBatch;

  QString storeName() const override { return inner_->storeName(); }
  Stream<QList<ValueMap>> watchAll(QString bandId) override { return inner_->watchAll(bandId); }
  Stream<SnapshotConnectivity> watchConnectivity(QString bandId) override { return inner_->watchConnectivity(bandId); }
  QCoro::Task<> pushFields(QString bandId, QString docId, RemoteFieldMap fields) override {
    return inner_->pushFields(bandId, docId, fields);
  }
  QCoro::Task<> pushFieldsBatch(QString bandId, OrderedMap<QString, RemoteFieldMap> docs) override {
    QCoro::Task<> sending = inner_->pushFieldsBatch(bandId, docs);
    if (onBatchSent) onBatchSent();
    co_await std::move(sending);
    if (afterBatch) afterBatch();
  }
  QCoro::Task<std::optional<ValueMap>> confirmWrite(QString bandId, QString docId, RemoteFieldTest accepts) override {
    return inner_->confirmWrite(bandId, docId, accepts);
  }
  QCoro::Task<OrderedMap<QString, ValueMap>> confirmWrites(QString bandId, QStringList docIds,
                                                           QString writeId) override {
    return inner_->confirmWrites(bandId, docIds, writeId);
  }
  QCoro::Task<std::optional<ValueMap>> readServerDoc(QString bandId, QString docId) override {
    return inner_->readServerDoc(bandId, docId);
  }
  QCoro::Task<std::optional<ValueMap>> pushFieldsIfUnchanged(QString bandId, QString docId, RemoteFieldMap fields,
                                                             RemoteFieldTest stillAcceptable) override {
    return inner_->pushFieldsIfUnchanged(bandId, docId, fields, stillAcceptable);
  }
  QCoro::Task<bool> replaceFields(QString bandId, QString docId, ValueMap fields,
                                  std::chrono::milliseconds limit) override {
    return inner_->replaceFields(bandId, docId, fields, limit);
  }

 private:
  std::shared_ptr<ServerDocReader> inner_;
};

}  // namespace qv::test
