#pragma once

#include "core/stream.h"

#include <QFuture>
#include <QPromise>
#include <QString>
#include <memory>
#include <optional>

namespace qv {

// Who is writing on this device: the signed-in user, the guest flag and the
// device label, plus a one-shot signal that the sign-in state is known.
// One instance for the process, made on first use. UI thread only.
class LocalIdentity {
 public:
  // The process-wide instance. The first call needs a running QCoreApplication
  // (queued delivery posts to its event loop).
  static LocalIdentity& instance();

  // Tests only: replaces the instance with a fresh one in its start state.
  // Streams and futures taken from the old instance end.
  static void resetForTesting();

  // Absent before any sign-in and after sign-out.
  const std::optional<QString>& uid() const { return uid_; }
  // Stores and announces a changed uid; an equal value does nothing.
  void setUid(const std::optional<QString>& uid);

  bool isAnonymous() const { return isAnonymous_; }
  // Stores a changed flag and announces the current uid.
  void setIsAnonymous(bool isAnonymous);

  // This device's label, at most kDeviceLabelLimit code units; absent when unknown.
  const std::optional<QString>& updatedDevice() const { return updatedDevice_; }
  // Stores the label cut to its first 64 code units; announces nothing.
  void setUpdatedDevice(const std::optional<QString>& label);

  // The uid, or "local-user" before sign-in: the author of every write.
  QString updatedBy() const;

  // The current uid after each change of uid or guest flag. Broadcast and
  // queued: a listener hears of a change after the setter returned, and one
  // that listens later hears only later changes.
  Stream<std::optional<QString>> identityChanges() const { return changes_.stream(); }

  // Finishes once markAuthResolved ran; stays finished for the process.
  QFuture<void> authResolved() const { return resolvedFuture_; }
  // Finishes authResolved the first time; later calls do nothing.
  void markAuthResolved();

  LocalIdentity(const LocalIdentity&) = delete;
  LocalIdentity& operator=(const LocalIdentity&) = delete;

 private:
  LocalIdentity();

  std::optional<QString> uid_;
  bool isAnonymous_ = false;
  std::optional<QString> updatedDevice_;
  StreamController<std::optional<QString>> changes_{Delivery::Queued};
  QPromise<void> resolved_;
  QFuture<void> resolvedFuture_;
  bool isResolved_ = false;
};

// Longest device label kept, in UTF-16 code units.
inline constexpr qsizetype kDeviceLabelLimit = 64;

// The author attribution to stamp now: LocalIdentity's updatedBy.
QString currentUpdatedBy();
// The device attribution to stamp now; absent when the label is unknown.
std::optional<QString> currentUpdatedDevice();

}  // namespace qv
