/*
 * Answers gRPC calls of any method from scripts, and encodes the Listen messages those scripts
 * send. The generic service makes one reactor per call, which takes the next step of its method's
 * script, records the requests it reads and finishes at once or from a sleeping thread. gRPC's
 * threads and the test share the scripts, the call log and the thread list under one mutex. The
 * destructor shuts the server down, then joins the sleepers, since they still use the reactors.
 */
#include "fakes/scripted_firestore_server.h"

#include <grpc/grpc.h>
#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/grpcpp.h>
#include <QHash>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qv::test {

namespace {

QByteArray bytesOf(const grpc::ByteBuffer& buffer) {
  std::vector<grpc::Slice> slices;
  QByteArray bytes;
  if (!buffer.Dump(&slices).ok()) return bytes;
  for (const auto& slice : slices) bytes.append(reinterpret_cast<const char*>(slice.begin()), qsizetype(slice.size()));
  return bytes;
}

grpc::ByteBuffer bufferOf(const QByteArray& bytes) {
  grpc::Slice slice(bytes.constData(), size_t(bytes.size()));
  return grpc::ByteBuffer(&slice, 1);
}

}  // namespace

struct ScriptedFirestoreServer::State : grpc::CallbackGenericService {
  mutable std::mutex mutex;
  QHash<QString, QList<Step>> scripts;
  QList<Call> calls;
  std::vector<std::thread> waiters;
  std::unique_ptr<grpc::Server> server;
  std::vector<std::unique_ptr<grpc::ServerGenericBidiReactor>> reactors;
  int port = 0;

  // Records a request of call `index`.
  void record(qsizetype index, const QByteArray& request) {
    std::lock_guard lock(mutex);
    calls[index].requests.append(request);
  }

  // Runs `fn` after `delay` on a thread of its own (never in a reaction).
  void later(std::chrono::milliseconds delay, std::function<void()> fn) {
    // Without a delay the function runs right here on the caller's thread, before the lock is
    // taken.
    if (delay.count() == 0) {
      fn();
      return;
    }
    std::lock_guard lock(mutex);
    waiters.emplace_back([delay, fn = std::move(fn)] {
      std::this_thread::sleep_for(delay);
      fn();
    });
  }

  class Reactor final : public grpc::ServerGenericBidiReactor {
   public:
    Reactor(State* state, QString method, Step step, qsizetype index)
        : state_(state), method_(std::move(method)), step_(std::move(step)), index_(index) {
      StartRead(&request_);
    }

    void OnReadDone(bool ok) override {
      // A failed read means the client sends no more. A Listen stays open after that, as its
      // responses may still be under way; a unary call is finished.
      if (!ok) {
        if (method_ != u"Listen") finish();
        return;
      }
      state_->record(index_, bytesOf(request_));
      if (method_ != u"Listen") {
        state_->later(step_.delay, [this] { finish(); });
        return;
      }
      // Only the first request starts the scripted responses; later ones are just recorded while
      // reading goes on.
      if (!started_) {
        started_ = true;
        writeNext();
      }
      StartRead(&request_);
    }

    void OnWriteDone(bool ok) override {
      if (!ok) return;
      writeNext();
    }

    void OnCancel() override { finish(); }
    // Kept by the server until it is destroyed: a delayed answer may still
    // come for a call the client gave up.
    void OnDone() override {}

   private:
    grpc::Status status() const {
      return grpc::Status(static_cast<grpc::StatusCode>(step_.status), step_.message.toStdString());
    }
    void finish() {
      // OnCancel and a delayed answer can get here on different threads, and gRPC allows one
      // finish per call. The mutex and the flag let the first caller through and make a second one
      // return without effect.
      std::lock_guard lock(finishMutex_);
      if (finished_) return;
      finished_ = true;
      if (method_ == u"Listen") {
        // With end false, a Listen gets here only through OnCancel, so it ends as CANCELLED
        // whatever status the step holds.
        Finish(step_.end ? status() : grpc::Status::CANCELLED);
      } else if (step_.status == 0) {
        // gRPC uses the buffer after this returns, so it is a member and not a local.
        response_ = bufferOf(step_.document);
        StartWriteAndFinish(&response_, grpc::WriteOptions(), status());
      } else {
        Finish(status());
      }
    }
    void writeNext() {
      // One write may be pending at a time. Of three responses the first is written from
      // OnReadDone and two from OnWriteDone, whose third call finds none left and ends the stream
      // if the step says so.
      if (next_ < step_.responses.size()) {
        response_ = bufferOf(step_.responses[next_++]);
        StartWrite(&response_);
        return;
      }
      if (step_.end) state_->later(step_.delay, [this] { finish(); });
    }

    State* state_;
    QString method_;
    Step step_;
    qsizetype index_;
    grpc::ByteBuffer request_;
    grpc::ByteBuffer response_;
    qsizetype next_ = 0;
    bool started_ = false;
    std::mutex finishMutex_;
    bool finished_ = false;
  };

  grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* context) override {
    const QString path = QString::fromStdString(context->method());
    // The path /google.firestore.v1.Firestore/Listen gives Listen, the key of the scripts.
    const QString method = path.section(QLatin1Char('/'), -1);
    Call call;
    call.method = method;
    call.arrived = std::chrono::steady_clock::now();
    for (const auto& [key, value] : context->client_metadata()) {
      call.metadata.insert(QString::fromUtf8(key.data(), qsizetype(key.size())),
                           QString::fromUtf8(value.data(), qsizetype(value.size())));
    }
    Step step;
    if (method == u"Listen") step.end = false;
    qsizetype index = 0;
    {
      // The index is taken and the entry appended under one lock, so two calls arriving together
      // cannot share an index. Entries are not removed later, which keeps it valid for record.
      std::lock_guard lock(mutex);
      QList<Step>& script = scripts[method];
      if (!script.isEmpty()) step = script.takeFirst();
      index = calls.size();
      calls.append(call);
    }
    auto reactor = std::make_unique<Reactor>(this, method, std::move(step), index);
    auto* raw = reactor.get();
    std::lock_guard lock(mutex);
    reactors.push_back(std::move(reactor));
    return raw;
  }
};

ScriptedFirestoreServer::ScriptedFirestoreServer() : state_(std::make_shared<State>()) {
  // Kept initialised for the process, as the client keeps it.
  static const bool initialised = [] {
    grpc_init();
    return true;
  }();
  (void)initialised;
  grpc::ServerBuilder builder;
  // Port 0 lets the system choose a free one; the number is stored in the state when the server
  // starts, so it is checked only after that.
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &state_->port);
  builder.RegisterCallbackGenericService(state_.get());
  state_->server = builder.BuildAndStart();
  if (!state_->server || state_->port == 0) throw std::runtime_error("the scripted Firestore server did not start");
}

ScriptedFirestoreServer::~ScriptedFirestoreServer() {
  // Calls get two seconds to end and are then cancelled, which also ends a Listen that its script
  // holds open.
  state_->server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
  std::vector<std::thread> waiters;
  {
    std::lock_guard lock(state_->mutex);
    // The threads are moved out under the lock and joined without it, so the mutex is not held
    // during a long wait.
    waiters.swap(state_->waiters);
  }
  for (auto& waiter : waiters) waiter.join();
  state_->server->Wait();
}

int ScriptedFirestoreServer::port() const { return state_->port; }

void ScriptedFirestoreServer::script(const QString& method, QList<Step> steps) {
  std::lock_guard lock(state_->mutex);
  state_->scripts[method].append(std::move(steps));
}

QList<ScriptedFirestoreServer::Call> ScriptedFirestoreServer::calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->calls;
}

QByteArray listenTargetChange(TargetChangeType type, std::optional<QByteArray> resumeToken,
                              std::optional<int> causeCode, QString causeMessage) {
  ProtoWriter change;
  change.writeInt64(1, static_cast<int>(type));
  // The target ids are a packed list of one byte, the varint 1: the same target the other encoders
  // name.
  change.writeBytes(2, QByteArray("\x01", 1));
  if (causeCode) {
    change.writeMessage(3, [&](ProtoWriter& status) {
      status.writeInt64(1, *causeCode);
      status.writeString(2, causeMessage);
    });
  }
  if (resumeToken) change.writeBytes(4, *resumeToken);
  ProtoWriter response;
  response.writeBytes(2, change.toBytes());
  return response.toBytes();
}

QByteArray listenDocumentChange(const FirestoreDocument& document) {
  ProtoWriter response;
  response.writeMessage(3, [&](ProtoWriter& change) {
    change.writeMessage(1, [&](ProtoWriter& doc) { writeDocument(doc, document); });
    change.writeInt64(5, 1);
  });
  return response.toBytes();
}

QByteArray listenDocumentDelete(const QString& name) {
  ProtoWriter response;
  response.writeMessage(4, [&](ProtoWriter& gone) {
    gone.writeString(1, name);
    gone.writeInt64(6, 1);
  });
  return response.toBytes();
}

QByteArray listenExistenceFilter(qint64 count) {
  ProtoWriter response;
  response.writeMessage(5, [&](ProtoWriter& filter) {
    filter.writeInt64(1, 1);
    filter.writeInt64(2, count);
  });
  return response.toBytes();
}

// Returns nothing both for a request without field 2 and for a target without field 4. If a token
// appears twice, the last one wins.
std::optional<QByteArray> resumeTokenOf(const QByteArray& listenRequest) {
  std::optional<QByteArray> token;
  ProtoReader request(listenRequest);
  while (request.nextField()) {
    if (request.fieldNumber() != 2) {
      request.skip();
      continue;
    }
    request.readMessage([&](ProtoReader& target) {
      while (target.nextField()) {
        if (target.fieldNumber() == 4) {
          token = target.readBytes().toByteArray();
        } else {
          target.skip();
        }
      }
    });
  }
  return token;
}

}  // namespace qv::test
