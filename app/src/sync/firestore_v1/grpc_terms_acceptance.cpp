/*
 * Records which version of the terms a user accepted. The version and its time travel in one
 * commit, so neither is stored without the other, and the time does not depend on the device's
 * clock. An exception from the commit reaches the awaiting caller.
 */
#include "sync/firestore_v1/grpc_terms_acceptance.h"

#include "sync/firestore_v1/firestore_messages.h"

namespace qv {

GrpcTermsAcceptance::GrpcTermsAcceptance(std::shared_ptr<AuthService> auth)
    : GrpcTermsAcceptance(sharedFirestoreGrpcClient(std::move(auth))) {}

GrpcTermsAcceptance::GrpcTermsAcceptance(std::shared_ptr<FirestoreGrpcClient> client) : client_(std::move(client)) {}

QCoro::Task<> GrpcTermsAcceptance::write(QString uid, QString version) {
  auto committing =
      client_->commit(encodeMergeCommit(client_->database(), client_->documentName(QStringLiteral("users/") + uid),
                                        RemoteFieldMap{{QStringLiteral("termsVersion"), Value(version)}}, std::nullopt,
                                        {QStringLiteral("termsAcceptedAt")}));
  co_await committing;
}

}  // namespace qv
