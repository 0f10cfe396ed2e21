#pragma once

#include "support/child_process.h"

#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

namespace qv::test {

// The Firebase Auth emulator of one test binary (npm firebase-tools, in the
// tools folder scripts/setup fills): started on first use on free loopback
// ports with a configuration and a home of its own in a temporary folder,
// and stopped with SIGTERM when the application object goes. One project
// per binary; clearAccounts() between tests. Its output is read every
// 100 ms: a pipe nobody reads stalls it.
class FirebaseAuthEmulator {
 public:
  // Throws std::runtime_error "Firebase Auth emulator not installed (npm
  // firebase-tools)" when the tools folder lacks it, and when it does not get
  // ready within 90 s.
  static FirebaseAuthEmulator& shared();

  // "http://127.0.0.1:<port>".
  QString address() const;
  // "127.0.0.1:<port>", as FIREBASE_AUTH_EMULATOR_HOST names it.
  QString host() const;
  const QString& projectId() const { return projectId_; }
  // address() + "/identitytoolkit.googleapis.com/v1" and the secure token's.
  QString identityToolkitBase() const;
  QString secureTokenBase() const;
  // An unsigned custom token for `uid` with the identity toolkit's
  // audience, which the emulator takes as the band service's would be.
  static QString customTokenFor(const QString& uid);
  // Deletes every account of the project.
  void clearAccounts();

 private:
  FirebaseAuthEmulator();
  ~FirebaseAuthEmulator();

  int port_ = 0;
  QString projectId_;
  QTemporaryDir home_;
  std::unique_ptr<ChildProcess> process_;
  std::unique_ptr<QTimer> drain_;
};

}  // namespace qv::test
