/*
 * Carries out the single network steps that RevisionedBlobProtocol strings together. The revision
 * steps go to the document client, the object steps to the storage client, and both kinds await
 * token() first, so a failed sign-in ends a step before its request is made. The steps keep no
 * state between calls and put no order on each other; the protocol does that. Only a failed upload
 * has its error translated here.
 */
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
#include "sync/remote/cloud_module.h"

namespace qv {

RestRevisionedBlobTransport::RestRevisionedBlobTransport(Parts parts, OneShotTimers& timers)
    : parts_(std::move(parts)), timers_(timers) {}

std::shared_ptr<RevisionedBlobTransport> RestRevisionedBlobTransport::production(
    std::shared_ptr<AuthService> auth, std::shared_ptr<CloudDocuments> documents) {
  // The bucket and the address are no keys: a build whose keys are still
  // placeholders starts all the same (and stays signed out).
  const EnvConfig config = EnvConfig::addressesOf(buildEnv());
  StorageRestOptions options;
  try {
    // An override that cannot be used as an address raises ArgumentError; it is logged and the
    // configured address takes its place, so start-up goes on.
    options.baseUrl = storageBaseUrlOf(config, qEnvironmentVariable("FIREBASE_STORAGE_EMULATOR_HOST"));
  } catch (const ArgumentError& e) {
    debugLog(QStringLiteral("Storage emulator address refused: ") + e.message());
    options.baseUrl = config.storageBaseUrl;
  }
  // The transport holds the service, so the raw pointer lives as long as it.
  AuthService* signIn = auth.get();
  // These initialisers follow the member order of Parts: storage, documents, auth, then the
  // session check.
  Parts parts{
      std::make_shared<StorageRestClient>(config.snapshotBucket(), options),
      std::move(documents),
      auth,
      [signIn] { return signIn && signIn->hasUnprovenRestoredSession(); },
  };
  return std::make_shared<RestRevisionedBlobTransport>(std::move(parts), systemTimers());
}

CloudDocuments& RestRevisionedBlobTransport::documents() const {
  if (!parts_.documents) throw StateError(QStringLiteral("This blob transport has no document access"));
  return *parts_.documents;
}

QCoro::Task<QString> RestRevisionedBlobTransport::token() {
  // Asked afresh for each step, because the session may be proven between two steps; an unset
  // function counts as proven.
  const bool unproven = parts_.unprovenRestoredSession && parts_.unprovenRestoredSession();
  auto asking = bandLogoIdToken(*parts_.auth, timers_, unproven);
  co_return co_await std::move(asking);
}

QCoro::Task<std::optional<qint64>> RestRevisionedBlobTransport::readRevision(RevisionedBlobTarget target) {
  // The token's value is dropped: the await serves as a gate, and its failure leaves here before
  // the document is touched.
  auto asking = token();
  co_await std::move(asking);
  auto reading = documents().readFields(target.documentPath);
  const std::optional<ValueMap> fields = co_await std::move(reading);
  if (!fields) throw missingRevisionDoc(target);
  const Value* field = fields->get(target.revisionField);
  // An absent field and an explicit null both read as "never published", which the protocol turns
  // into 0.
  if (!field || field->isNull()) co_return std::nullopt;
  // A value of another type is an error and not "none"; read as none, it would make publish start
  // again at revision 1.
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
  // The map holds this one field only, which keeps the rest of the document out of the update.
  fields.set(target.revisionField, Value(revision));
  auto writing = documents().updateExistingFields(target.documentPath, std::move(fields));
  co_await std::move(writing);
}

QCoro::Task<std::optional<QByteArray>> RestRevisionedBlobTransport::getBytes(RevisionedBlobTarget target,
                                                                             qint64 revision) {
  // The number enters the name as given, so callers pass magnitudes: song art revision 4 ends in
  // "-4.jpg".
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
  // Holds the storage code until the handler has been left. The token is awaited outside the try,
  // so a sign-in failure keeps its own type.
  std::optional<QString> refusal;
  try {
    auto storing = parts_.storage->putBytes(std::move(bytes), target.contentType, idToken, name);
    co_await std::move(storing);
  } catch (const StorageRestException& e) {
    refusal = e.code();
  }
  // The code decides what publish does next: "unauthorized" makes it try the next number, another
  // code ends it.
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
