#pragma once

// The contract every RemoteEntityStore and RemoteMemberStore holds, run over
// a harness that plays the server side. The in-memory stores instantiate it
// here; a store over the real server instantiates it with a harness of its
// own (admin writes, rules that refuse chosen documents). The cases never
// assume change batches: a store may answer every change with a full batch.

#include "support/contract_suite.h"
#include "sync/remote/remote_entity_store.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qv::test {

// The server side of one store under test, fresh and empty.
class RemoteStoreHarness {
 public:
  virtual ~RemoteStoreHarness() = default;
  // The songs collection under test.
  virtual ServerDocReader& store() = 0;
  virtual RemoteMemberStore& members() = 0;
  virtual QCoro::Task<> writeAsAnotherDevice(QString bandId, QString docId, ValueMap fields) = 0;
  virtual QCoro::Task<> deleteAsAnotherDevice(QString bandId, QString docId) = 0;
  virtual QCoro::Task<> addMember(QString bandId, QString uid, ValueMap fields, std::optional<QDateTime> joinedAt) = 0;
  // This device's writes to the document are refused (PERMISSION_DENIED).
  virtual void refuseWritesTo(QString bandId, QString docId) = 0;
  // The server cannot be reached (UNAVAILABLE), or can again.
  virtual void setReachable(bool reachable) = 0;
  // Runs between the read and the commit of pushFieldsIfUnchanged.
  virtual void beforeConditionalCommit(std::function<void()> hook) = 0;
};

using RemoteStoreImplementation = ContractImplementation<std::shared_ptr<RemoteStoreHarness>>;

class RemoteEntityStoreContract : public ::testing::TestWithParam<RemoteStoreImplementation> {
 protected:
  void SetUp() override { harness_ = GetParam().make(); }
  void TearDown() override { harness_.reset(); }

  RemoteStoreHarness& harness() { return *harness_; }
  ServerDocReader& store() { return harness_->store(); }

 private:
  std::shared_ptr<RemoteStoreHarness> harness_;
};

}  // namespace qv::test
