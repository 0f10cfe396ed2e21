#pragma once

#include "support/child_process.h"

#include <QString>
#include <QTimer>
#include <memory>

namespace qv::test {

// The Firestore emulator of one test binary: started on first use with the
// test rules (everything allowed but to uid "intruder"), on a free loopback
// port, and stopped when the application object goes. Projects are
// separate, so each test takes its own project id and one emulator serves
// them all. Its output is read every 100 ms: a pipe nobody reads stalls it.
class FirestoreEmulator {
 public:
  // Throws std::runtime_error "Firestore emulator not installed (package
  // google-cloud-cli-firestore-emulator)" when the launcher is missing, and
  // when it does not get ready within 60 s.
  static FirestoreEmulator& shared();

  int port() const { return port_; }
  // "demo-" + the head of the running test's name (lower case, a hyphen for
  // each run of other characters) + "-" + a hash of the whole name.
  static QString projectIdForCurrentTest();
  // A token the emulator takes as signed in as `uid` without a signature.
  static QString unsignedToken(const QString& uid);

 private:
  FirestoreEmulator();
  static QString launcher();

  int port_ = 0;
  std::unique_ptr<ChildProcess> process_;
  std::unique_ptr<QTimer> drain_;
};

}  // namespace qv::test
