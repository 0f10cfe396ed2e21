/*
 * Holds the process's one identity and announces its changes. The uid and guest flag setters
 * ignore an equal value; otherwise they store first and then announce, so the new state is in
 * place before a listener runs. Both send the uid, even when only the flag changed. The free
 * functions at the end ask the current instance at each call.
 */
#include "records/local_identity.h"

#include "core/process_state.h"
#include "core/text.h"

namespace qv {

namespace {
std::unique_ptr<LocalIdentity>& slot() {
  static std::unique_ptr<LocalIdentity> identity;
  return identity;
}
}  // namespace

LocalIdentity::LocalIdentity() {
  resolved_.start();
  resolvedFuture_ = resolved_.future();
}

LocalIdentity& LocalIdentity::instance() {
  auto& identity = slot();
  if (!identity) identity.reset(new LocalIdentity());
  return *identity;
}

// Destroys the old instance, so a reference kept from instance() dangles afterwards.
void LocalIdentity::resetForTesting() { slot().reset(new LocalIdentity()); }

// Put back after every test (core/process_state.h).
const ProcessStateReset kLocalIdentityReset(&LocalIdentity::resetForTesting);

void LocalIdentity::setUid(const std::optional<QString>& uid) {
  if (uid == uid_) return;
  uid_ = uid;
  changes_.add(uid_);
}

void LocalIdentity::setIsAnonymous(bool isAnonymous) {
  if (isAnonymous == isAnonymous_) return;
  isAnonymous_ = isAnonymous;
  changes_.add(uid_);
}

void LocalIdentity::setUpdatedDevice(const std::optional<QString>& label) {
  updatedDevice_ = label ? std::optional<QString>(cutToCodeUnits(*label, kDeviceLabelLimit)) : std::nullopt;
}

QString LocalIdentity::updatedBy() const { return uid_.value_or(QStringLiteral("local-user")); }

void LocalIdentity::markAuthResolved() {
  if (isResolved_) return;
  isResolved_ = true;
  resolved_.finish();
}

QString currentUpdatedBy() { return LocalIdentity::instance().updatedBy(); }

std::optional<QString> currentUpdatedDevice() { return LocalIdentity::instance().updatedDevice(); }

}  // namespace qv
