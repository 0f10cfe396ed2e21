#pragma once

#include "sync/firestore_v1/firestore_messages.h"

#include <QByteArray>
#include <QList>
#include <QMultiMap>
#include <QString>
#include <chrono>
#include <memory>

namespace qv::test {

// A Firestore stand-in on 127.0.0.1 (a port of its own), for what the
// emulator cannot be made to do: refuse with UNAUTHENTICATED, hold a call,
// end a Listen cleanly, send deltas and existence filters. Each call takes
// the next step of its method's script; an unscripted unary call answers OK
// with nothing, an unscripted Listen stays open with nothing. It serves on
// gRPC's threads and records every call.
class ScriptedFirestoreServer {
 public:
  struct Step {
    int status = 0;  // the gRPC status the call ends with
    QString message;
    // Waited before answering (unary) or before ending the stream (Listen).
    std::chrono::milliseconds delay{0};
    // GetDocument: the Document message answered.
    QByteArray document;
    // Listen: the responses written, in order.
    QList<QByteArray> responses;
    // Listen: end the stream after the responses; else hold it open until
    // the client cancels.
    bool end = true;

    // A call that ends with `status` after `delay`.
    static Step fail(int status, QString message = {}, std::chrono::milliseconds delay = {}) {
      Step step;
      step.status = status;
      step.message = std::move(message);
      step.delay = delay;
      return step;
    }
    // A GetDocument answered with `document`.
    static Step answer(QByteArray document) {
      Step step;
      step.document = std::move(document);
      return step;
    }
    // A Listen that writes `responses`, then ends with `status` after
    // `delay`, or stays open when `end` is false.
    static Step stream(QList<QByteArray> responses, bool end = false, int status = 0, QString message = {},
                       std::chrono::milliseconds delay = {}) {
      Step step = fail(status, std::move(message), delay);
      step.responses = std::move(responses);
      step.end = end;
      return step;
    }
  };
  struct Call {
    QString method;  // "Commit", "GetDocument" or "Listen"
    QMultiMap<QString, QString> metadata;
    QList<QByteArray> requests;
    // When the call arrived, on the steady clock.
    std::chrono::steady_clock::time_point arrived;
  };

  ScriptedFirestoreServer();
  ~ScriptedFirestoreServer();
  ScriptedFirestoreServer(const ScriptedFirestoreServer&) = delete;
  ScriptedFirestoreServer& operator=(const ScriptedFirestoreServer&) = delete;

  int port() const;
  // Appends steps to the script of `method`.
  void script(const QString& method, QList<Step> steps);
  // The calls seen so far, in arrival order.
  QList<Call> calls() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Test encoders of the server's ListenResponse messages.
QByteArray listenTargetChange(TargetChangeType type, std::optional<QByteArray> resumeToken = std::nullopt,
                              std::optional<int> causeCode = std::nullopt, QString causeMessage = {});
QByteArray listenDocumentChange(const FirestoreDocument& document);
QByteArray listenDocumentDelete(const QString& name);
QByteArray listenExistenceFilter(qint64 count);
// The resume token of a Listen request adding a target, or none.
std::optional<QByteArray> resumeTokenOf(const QByteArray& listenRequest);

}  // namespace qv::test
