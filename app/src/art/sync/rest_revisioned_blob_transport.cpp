#include "art/sync/rest_revisioned_blob_transport.h"

#include "art/storage/storage_rest_client.h"
#include "art/sync/blob_id_token.h"
#include "art/sync/revisioned_blob_protocol.h"
#include "art/sync/revisioned_blob_target.h"
#include "auth/auth_service.h"
#include "config/env_config.h"
#include "core/errors.h"
#include "core/log.h"
#include "keyboard/one_shot_timers.h"
#include "sync/firestore_v1/firestore_grpc_client.h"

namespace qv {

RestRevisionedBlobTransport::RestRevisionedBlobTransport(Parts parts, OneShotTimers& timers)
    : parts_(std::move(parts)), timers_(timers) {}

std::shared_ptr<RevisionedBlobTransport> RestRevisionedBlobTransport::production(std::shared_ptr<AuthService> auth) {
  // The bucket and the address are no keys: a build whose keys are still
  // placeholders starts all the same (and stays signed out).
  const EnvConfig config = EnvConfig::addressesOf(buildEnv());
  StorageRestOptions options;
  try {
    options.baseUrl = storageBaseUrlOf(config, qEnvironmentVariable("FIREBASE_STORAGE_EMULATOR_HOST"));
  } catch (const ArgumentError& e) {
    debugLog(QStringLiteral("Storage emulator address refused: ") + e.message());
    options.baseUrl = config.storageBaseUrl;
  }
  // The transport holds the service, so the raw pointer lives as long as it.
  AuthService* signIn = auth.get();
  Parts parts{
      std::make_shared<StorageRestClient>(config.snapshotBucket(), options),
      nullptr,
      auth,
      [signIn] { return signIn && signIn->hasUnprovenRestoredSession(); },
  };
  return std::make_shared<RestRevisionedBlobTransport>(std::move(parts), systemTimers());
}

FirestoreGrpcClient& RestRevisionedBlobTransport::documents() {
  // Asked for at the first document step, so that building the transport at
  // start-up never replaces the process-wide client of another sign-in.
  if (!parts_.documents) parts_.documents = sharedFirestoreGrpcClient(parts_.auth);
  return *parts_.documents;
}

QCoro::Task<QString> RestRevisionedBlobTransport::token() {
  const bool unproven = parts_.unprovenRestoredSession && parts_.unprovenRestoredSession();
  auto asking = bandLogoIdToken(*parts_.auth, timers_, unproven);
  co_return co_await std::move(asking);
}

QCoro::Task<std::optional<qint64>> RestRevisionedBlobTransport::readRevision(RevisionedBlobTarget target) {
  auto asking = token();
  co_await std::move(asking);
  FirestoreGrpcClient& client = documents();
  auto reading = client.getDocument(client.documentName(target.documentPath));
  const std::optional<FirestoreDocument> document = co_await std::move(reading);
  if (!document) throw missingRevisionDoc(target);
  const Value* field = document->fields.get(target.revisionField);
  if (!field || field->isNull()) co_return std::nullopt;
  if (!field->isInt()) {
    throw FormatError(
        QStringLiteral("The field %1 of %2 is not an integer").arg(target.revisionField, target.documentPath));
  }
  co_return field->toInt();
}

QCoro::Task<> RestRevisionedBlobTransport::writeRevision(RevisionedBlobTarget target, qint64 revision) {
  auto asking = token();
  co_await std::move(asking);
  RemoteFieldMap fields;
  fields.set(target.revisionField, Value(revision));
  FirestoreGrpcClient& client = documents();
  const QByteArray request = encodeUpdateCommit(client.database(), client.documentName(target.documentPath), fields);
  auto committing = client.commit(request);
  co_await std::move(committing);
}

QCoro::Task<std::optional<QByteArray>> RestRevisionedBlobTransport::getBytes(RevisionedBlobTarget target,
                                                                             qint64 revision) {
  const QString name = target.objectNameOf(revision);
  auto asking = token();
  const QString idToken = co_await std::move(asking);
  auto reading = parts_.storage->getBytes(idToken, name);
  co_return co_await std::move(reading);
}

QCoro::Task<> RestRevisionedBlobTransport::putBytes(RevisionedBlobTarget target, qint64 revision, QByteArray bytes) {
  const QString name = target.objectNameOf(revision);
  auto asking = token();
  const QString idToken = co_await std::move(asking);
  std::optional<QString> refusal;
  try {
    auto storing = parts_.storage->putBytes(std::move(bytes), target.contentType, idToken, name);
    co_await std::move(storing);
  } catch (const StorageRestException& e) {
    refusal = e.code();
  }
  if (refusal) throw RevisionedBlobDenied(*refusal);
}

QCoro::Task<> RestRevisionedBlobTransport::deleteObject(RevisionedBlobTarget target, qint64 revision) {
  const QString name = target.objectNameOf(revision);
  auto asking = token();
  const QString idToken = co_await std::move(asking);
  auto deleting = parts_.storage->deleteObject(idToken, name);
  co_await std::move(deleting);
}

}  // namespace qv
