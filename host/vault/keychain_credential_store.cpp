/*
 * Keeps each secret in a keyring item of its own, and a JSON list describing the entries under one
 * index key. Every operation goes through run(), which has a job made on the keyring thread and
 * blocks the caller for its answer. Listing, writing and removing start by reading the index
 * afresh; the last two then change the secret's item and rewrite the index after it. Reading a
 * secret goes straight to its item. The thread and the record of a timed-out request are shared by
 * all stores in the process.
 */
#include "vault/keychain_credential_store.h"

#include <qt6keychain/keychain.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <future>
#include <memory>

namespace qv::vault {
namespace {

const QString kIndexKey = QStringLiteral("index");

// The number comes first, so the first bar ends it even when the target holds another: type 1 and
// target "a|b" give "1|a|b". No such key can equal kIndexKey.
QString itemKey(const QString& target, int type) { return QStringLiteral("%1|%2").arg(type).arg(target); }

QObject& keyringThreadContext() {
  // Lives, like its thread, until the process ends: the keychain library's
  // request queue belongs to the thread that first used it.
  static QObject* context = [] {
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("Keyring"));
    thread->start();
    auto* object = new QObject;
    // The object does no work itself; living on the keyring thread, it makes calls queued to it
    // run there.
    object->moveToThread(thread);
    return object;
  }();
  return *context;
}

// Set while a request that timed out is still unanswered; the library runs
// its requests one after another, so any later one would wait behind it.
std::shared_ptr<std::atomic<bool>>& unansweredRequest() {
  // Null until a request times out; then it holds that request's flag, which turns true when the
  // answer arrives.
  static std::shared_ptr<std::atomic<bool>> request;
  return request;
}

CredentialEntry entryOf(const QJsonObject& o) {
  // A missing or mistyped field does not fail: it reads as an empty string or 0.
  return {o.value(u"target").toString(), o.value(u"type").toInt(),
          static_cast<std::int64_t>(o.value(u"lastWritten").toDouble()),
          static_cast<std::int64_t>(o.value(u"blobSize").toDouble())};
}

QJsonObject objectOf(const CredentialEntry& e) {
  return {{QStringLiteral("target"), e.target},
          {QStringLiteral("type"), e.type},
          {QStringLiteral("lastWritten"), static_cast<double>(e.lastWritten)},
          {QStringLiteral("blobSize"), static_cast<double>(e.blobSize)}};
}

}  // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service, std::chrono::milliseconds timeLimit)
    : service_(std::move(service)), timeLimit_(timeLimit) {}

KeychainCredentialStore::Answer KeychainCredentialStore::run(
    std::function<QKeychain::Job*(const QString& service)> make) {
  auto& unanswered = unansweredRequest();
  if (unanswered && !unanswered->load()) return {kTimedOut, {}};
  // The flag and the promise are shared with the job's callback, because after a timeout this call
  // returns while the job may still finish and set them.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  auto answer = std::make_shared<std::promise<Answer>>();
  std::future<Answer> future = answer->get_future();
  // The lambda copies service_ and does not capture the store, which may be gone by the time a
  // late request runs.
  QMetaObject::invokeMethod(
      &keyringThreadContext(),
      [make = std::move(make), service = service_, answer, answered] {
        QKeychain::Job* job = make(service);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        QObject::connect(job, &QKeychain::Job::finished, job, [answer, answered](QKeychain::Job* done) {
          Answer result{static_cast<std::int32_t>(done->error()), {}};
          // Only a read carries data; writes and deletions answer with an empty secret.
          if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) result.secret = read->binaryData();
          // After a timeout this is what lets the next run() go ahead.
          answered->store(true);
          answer->set_value(std::move(result));
        });
        job->start();
      },
      Qt::QueuedConnection);
  if (future.wait_for(timeLimit_) != std::future_status::ready) {
    unanswered = answered;
    return {kTimedOut, {}};
  }
  unanswered.reset();
  return future.get();
}

KeychainCredentialStore::Index KeychainCredentialStore::readIndex() {
  const Answer answer = run([](const QString& service) {
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(kIndexKey);
    return job;
  });
  // No index item yet means an empty store, not a failure.
  if (answer.error == QKeychain::EntryNotFound) return {};
  if (answer.error != 0) return {{}, answer.error};
  const QJsonDocument document = QJsonDocument::fromJson(answer.secret);
  // Damaged data must not pass for an empty index: the next write would then replace the list with
  // its own single entry.
  if (!document.isArray()) return {{}, QKeychain::OtherError};
  Index index;
  for (const QJsonValue& value : document.array()) index.entries.push_back(entryOf(value.toObject()));
  return index;
}

std::int32_t KeychainCredentialStore::writeIndex(const std::vector<CredentialEntry>& entries) {
  QJsonArray array;
  for (const CredentialEntry& entry : entries) array.append(objectOf(entry));
  const QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Compact);
  return run([json](const QString& service) {
           auto* job = new QKeychain::WritePasswordJob(service);
           job->setKey(kIndexKey);
           job->setBinaryData(json);
           return job;
         })
      .error;
}

CredentialListing KeychainCredentialStore::enumerate(const QString& prefix) {
  Index index = readIndex();
  if (index.error != 0) return {{}, index.error};
  std::erase_if(index.entries, [&](const CredentialEntry& e) { return !e.target.startsWith(prefix); });
  return {std::move(index.entries), 0};
}

bool KeychainCredentialStore::remove(const QString& target, int type) {
  Index index = readIndex();
  if (index.error != 0) return false;
  // The key is captured by value because the job is made on another thread, possibly after this
  // call has timed out and returned.
  const std::int32_t error = run([key = itemKey(target, type)](const QString& service) {
                               auto* job = new QKeychain::DeletePasswordJob(service);
                               job->setKey(key);
                               return job;
                             }).error;
  // An item that is already gone does not stop the removal, since its index entry still has to be
  // cleared.
  if (error != 0 && error != QKeychain::EntryNotFound) return false;
  // The keyring answers the deletion of an absent item as done: only the
  // index tells whether there was an entry.
  const auto removed =
      std::erase_if(index.entries, [&](const CredentialEntry& e) { return e.target == target && e.type == type; });
  return removed > 0 && writeIndex(index.entries) == 0;
}

std::int32_t KeychainCredentialStore::write(const QString& target, int type, const QByteArray& secret) {
  Index index = readIndex();
  // Stops before the secret is stored, as an entry could not be added to an unreadable index.
  if (index.error != 0) return index.error;
  const std::int32_t error = run([key = itemKey(target, type), secret](const QString& service) {
                               auto* job = new QKeychain::WritePasswordJob(service);
                               job->setKey(key);
                               job->setBinaryData(secret);
                               return job;
                             }).error;
  if (error != 0) return error;
  // Dropping the old entry first keeps one index entry for each target and type.
  std::erase_if(index.entries, [&](const CredentialEntry& e) { return e.target == target && e.type == type; });
  index.entries.push_back({target, type, currentFileTime(), secret.size()});
  return writeIndex(index.entries);
}

std::optional<QByteArray> KeychainCredentialStore::read(const QString& target, int type) {
  Answer answer = run([key = itemKey(target, type)](const QString& service) {
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(key);
    return job;
  });
  // A missing item, a keyring error and a timeout all look the same to the caller.
  if (answer.error != 0) return std::nullopt;
  return std::move(answer.secret);
}

}  // namespace qv::vault
