#include "vault/keychain_credential_store.h"

#include <qt6keychain/keychain.h>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace qv::vault {
namespace {

const QString kIndexKey = QStringLiteral("index");

QString itemKey(const QString& target, int type) { return QStringLiteral("%1|%2").arg(type).arg(target); }

template <typename Job>
std::int32_t run(Job& job) {
  job.setAutoDelete(false);
  job.setInsecureFallback(false);
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  loop.exec();
  return static_cast<std::int32_t>(job.error());
}

CredentialEntry entryOf(const QJsonObject& o) {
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

KeychainCredentialStore::KeychainCredentialStore(QString service) : service_(std::move(service)) {}

KeychainCredentialStore::Index KeychainCredentialStore::readIndex() {
  QKeychain::ReadPasswordJob job(service_);
  job.setKey(kIndexKey);
  const std::int32_t error = run(job);
  if (error == QKeychain::EntryNotFound) return {};
  if (error != 0) return {{}, error};
  const QJsonDocument document = QJsonDocument::fromJson(job.binaryData());
  if (!document.isArray()) return {{}, QKeychain::OtherError};
  Index index;
  for (const QJsonValue& value : document.array()) index.entries.push_back(entryOf(value.toObject()));
  return index;
}

std::int32_t KeychainCredentialStore::writeIndex(const std::vector<CredentialEntry>& entries) {
  QJsonArray array;
  for (const CredentialEntry& entry : entries) array.append(objectOf(entry));
  QKeychain::WritePasswordJob job(service_);
  job.setKey(kIndexKey);
  job.setBinaryData(QJsonDocument(array).toJson(QJsonDocument::Compact));
  return run(job);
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
  QKeychain::DeletePasswordJob job(service_);
  job.setKey(itemKey(target, type));
  const std::int32_t error = run(job);
  if (error != 0 && error != QKeychain::EntryNotFound) return false;
  // The keyring answers the deletion of an absent item as done: only the
  // index tells whether there was an entry.
  const auto removed =
      std::erase_if(index.entries, [&](const CredentialEntry& e) { return e.target == target && e.type == type; });
  return removed > 0 && writeIndex(index.entries) == 0;
}

std::int32_t KeychainCredentialStore::write(const QString& target, int type, const QByteArray& secret) {
  Index index = readIndex();
  if (index.error != 0) return index.error;
  QKeychain::WritePasswordJob job(service_);
  job.setKey(itemKey(target, type));
  job.setBinaryData(secret);
  if (const std::int32_t error = run(job); error != 0) return error;
  std::erase_if(index.entries, [&](const CredentialEntry& e) { return e.target == target && e.type == type; });
  index.entries.push_back({target, type, currentFileTime(), secret.size()});
  return writeIndex(index.entries);
}

std::optional<QByteArray> KeychainCredentialStore::read(const QString& target, int type) {
  QKeychain::ReadPasswordJob job(service_);
  job.setKey(itemKey(target, type));
  if (run(job) != 0) return std::nullopt;
  return job.binaryData();
}

}  // namespace qv::vault
