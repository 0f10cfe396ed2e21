#include "sync/firestore_v1/firestore_grpc_client.h"

#include "config/env_config.h"
#include "core/build_env.h"
#include "sync/remote/time_limit.h"

#include <grpc/grpc.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QPromise>
#include <QUrl>
#include <algorithm>
#include <mutex>

namespace qv {
namespace {

const std::string kCommitMethod = "/google.firestore.v1.Firestore/Commit";
const std::string kGetDocumentMethod = "/google.firestore.v1.Firestore/GetDocument";
const std::string kListenMethod = "/google.firestore.v1.Firestore/Listen";

grpc::ByteBuffer bufferOf(const QByteArray& bytes) {
  grpc::Slice slice(bytes.constData(), static_cast<size_t>(bytes.size()));
  return grpc::ByteBuffer(&slice, 1);
}

QByteArray bytesOf(const grpc::ByteBuffer& buffer) {
  std::vector<grpc::Slice> slices;
  QByteArray bytes;
  if (!buffer.Dump(&slices).ok()) return bytes;
  bytes.reserve(static_cast<qsizetype>(buffer.Length()));
  for (const grpc::Slice& slice : slices) {
    bytes.append(reinterpret_cast<const char*>(slice.begin()), static_cast<qsizetype>(slice.size()));
  }
  return bytes;
}

void applyOptions(grpc::ClientContext& context, const FirestoreCallOptions& options) {
  for (const auto& [key, value] : options.metadata) context.AddMetadata(key.toStdString(), value.toStdString());
  if (options.timeout) context.set_deadline(std::chrono::system_clock::now() + *options.timeout);
}

// Runs `fn` on the UI thread's loop, after the current event; dropped when
// the application is already gone.
void postToUi(std::function<void()> fn) {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
  }
}

// Lets `owner` go on the UI thread. A call object owns a ClientContext, which
// holds the grpc::Channel; the end of the last channel shuts down and joins
// the threads of gRPC's shared callback queue, so it must never happen on one
// of them (a thread joining itself, the queue freed under its pollers).
template <typename T>
void releaseOnUi(std::shared_ptr<T> owner) {
  postToUi([owner = std::move(owner)] {});
}

QString statusMessage(const grpc::Status& status) { return QString::fromStdString(status.error_message()); }

RemoteCallError shutDown() { return RemoteCallError(kGrpcUnavailable, QStringLiteral("channel shut down")); }

// Printable ASCII only: gRPC aborts the process on any other header value
// (and logs the value, which here is the token).
bool isHeaderValue(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() <= 0x7E; });
}

// gRPC is initialised once for the process and never shut down: otherwise
// the last channel's end shuts it down on a thread of its own, which a
// channel made meanwhile would meet half done.
void keepGrpcInitialised() {
  static const bool initialised = [] {
    grpc_init();
    return true;
  }();
  (void)initialised;
}

// gRPC's shared callback queue is torn down, its threads joined, whenever
// the last channel that made a callback call ends, and the thread that ends
// it must not be one of them. One such channel is kept for the process (never
// destroyed, so nothing runs at exit), so the queue is never torn down.
void keepCallbackQueue() {
  struct Keeper {
    std::shared_ptr<grpc::Channel> channel = grpc::CreateChannel("127.0.0.1:1", grpc::InsecureChannelCredentials());
    grpc::GenericStub stub{channel};
    grpc::ClientContext context;
    grpc::ByteBuffer request = bufferOf(QByteArray());
    grpc::ByteBuffer response;
  };
  static Keeper* const keeper = [] {
    auto* k = new Keeper;
    // A call that fails at once makes the channel take its share of the queue.
    k->context.set_deadline(std::chrono::system_clock::now());
    k->stub.UnaryCall(&k->context, "/keep", grpc::StubOptions(), &k->request, &k->response, [](grpc::Status) {});
    return k;
  }();
  (void)keeper;
}

}  // namespace

FirestoreAuthUnavailable::FirestoreAuthUnavailable()
    : QvError(QStringLiteral("FirestoreAuthUnavailable: no ID token available")) {}

// The channel and its stub; every call object shares it, so the channel is
// released only when the client and the last call are done with it.
struct FirestoreGrpcClient::Channel {
  std::shared_ptr<grpc::Channel> channel;
  grpc::GenericStub stub;

  explicit Channel(std::shared_ptr<grpc::Channel> c) : channel(c), stub(std::move(c)) {}
};

namespace {

// What a unary call gives back to the UI thread: decoded on the gRPC thread.
struct UnaryOutcome {
  int code = 0;
  QString message;
  std::optional<FirestoreDocument> document;
  std::exception_ptr decodeError;
};

// One unary call: owns its context and buffers until gRPC completed it.
struct UnaryCall {
  std::shared_ptr<void> channel;
  grpc::ClientContext context;
  grpc::ByteBuffer request;
  grpc::ByteBuffer response;
  QPromise<UnaryOutcome> promise;
};

// The UI side of a Listen call.
struct ListenSink {
  StreamController<ListenResponse> responses;
  bool ended = false;

  void end(std::exception_ptr error) {
    if (ended) return;
    ended = true;
    if (error) responses.addError(error);
    responses.close();
  }
};

// One Listen call on gRPC's callback API. It keeps itself alive until
// OnDone, and then is released on the UI thread; the UI side holds it too, so
// that a cancel never meets a gone object. Reactions only decode and post.
class ListenReactor final : public grpc::ClientBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer> {
 public:
  ListenReactor(std::shared_ptr<void> channelOwner, grpc::GenericStub& stub, const QByteArray& request,
                const FirestoreCallOptions& options, std::weak_ptr<ListenSink> sink)
      : channelOwner_(std::move(channelOwner)), request_(bufferOf(request)), sink_(std::move(sink)) {
    applyOptions(context_, options);
    stub.PrepareBidiStreamingCall(&context_, kListenMethod, grpc::StubOptions(), this);
  }

  void start(std::shared_ptr<ListenReactor> self) {
    self_ = std::move(self);
    StartWrite(&request_);
    StartRead(&read_);
    StartCall();
  }

  void cancel() { context_.TryCancel(); }

  void OnWriteDone(bool) override {}

  void OnReadDone(bool ok) override {
    if (!ok) return;  // the status follows in OnDone
    std::optional<ListenResponse> response;
    std::exception_ptr error;
    try {
      const QByteArray bytes = bytesOf(read_);
      response.emplace(decodeListenResponse(bytes));
    } catch (...) {
      error = std::current_exception();
    }
    if (error) {
      // Damaged bytes fail the call; the consumer sees the decode error.
      post([error](ListenSink& sink) { sink.end(error); });
      context_.TryCancel();
      return;
    }
    post([response = std::move(*response)](ListenSink& sink) {
      if (!sink.ended) sink.responses.add(response);
    });
    StartRead(&read_);
  }

  void OnDone(const grpc::Status& status) override {
    const int code = static_cast<int>(status.error_code());
    const QString message = statusMessage(status);
    post([code, message](ListenSink& sink) {
      sink.end(code == 0 ? nullptr : std::make_exception_ptr(RemoteCallError(code, message)));
    });
    // The last statement: the UI thread may now drop the last reference.
    releaseOnUi(std::move(self_));
  }

 private:
  void post(std::function<void(ListenSink&)> fn) {
    postToUi([sink = sink_, fn = std::move(fn)] {
      if (auto s = sink.lock()) fn(*s);
    });
  }

  std::shared_ptr<void> channelOwner_;
  grpc::ClientContext context_;
  grpc::ByteBuffer request_;
  grpc::ByteBuffer read_;
  std::weak_ptr<ListenSink> sink_;
  std::shared_ptr<ListenReactor> self_;
};

class GrpcListenCall final : public FirestoreListenCall {
 public:
  GrpcListenCall(std::shared_ptr<ListenSink> sink, std::shared_ptr<ListenReactor> reactor)
      : sink_(std::move(sink)), reactor_(std::move(reactor)) {}
  ~GrpcListenCall() override { cancel(); }

  Stream<ListenResponse> responses() override { return sink_->responses.stream(); }
  void cancel() override {
    if (reactor_) reactor_->cancel();
  }

 private:
  std::shared_ptr<ListenSink> sink_;
  std::shared_ptr<ListenReactor> reactor_;
};

// A Listen call that was never sent: it fails at once with `error`.
class RefusedListenCall final : public FirestoreListenCall {
 public:
  explicit RefusedListenCall(std::exception_ptr error) : error_(std::move(error)) {}
  Stream<ListenResponse> responses() override {
    return Stream<ListenResponse>([error = error_](Sink<ListenResponse> sink) {
      sink.addError(error);
      sink.close();
      return std::function<void()>{};
    });
  }
  void cancel() override {}

 private:
  std::exception_ptr error_;
};

}  // namespace

FirestoreGrpcClient::FirestoreGrpcClient(std::shared_ptr<AuthService> auth, QString host, int port, QString projectId,
                                         bool secure, FirestoreChannelOptions channelOptions, OneShotTimers& timers)
    : auth_(std::move(auth)),
      projectId_(std::move(projectId)),
      database_(QStringLiteral("projects/") + projectId_ + QStringLiteral("/databases/(default)")),
      timers_(timers) {
  keepGrpcInitialised();
  keepCallbackQueue();
  // Plain text never leaves the machine.
  if (!secure && !isLoopbackHost(host)) {
    throw ArgumentError(QStringLiteral("host: plain text is only for a loopback address"));
  }
  grpc::ChannelArguments arguments;
  if (channelOptions.reconnectBackoff) {
    const int ms = static_cast<int>(channelOptions.reconnectBackoff->count());
    // Not GRPC_ARG_MIN_RECONNECT_BACKOFF_MS: gRPC takes that as the least
    // time a connection attempt may last, and a short one cuts off a slow
    // server's first answer.
    arguments.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, ms);
    arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, ms);
  }
  const auto credentials =
      secure ? grpc::SslCredentials(grpc::SslCredentialsOptions()) : grpc::InsecureChannelCredentials();
  const std::string target = QStringLiteral("%1:%2").arg(host).arg(port).toStdString();
  channel_ = std::make_shared<Channel>(grpc::CreateCustomChannel(target, credentials, arguments));
}

FirestoreGrpcClient::~FirestoreGrpcClient() = default;

std::shared_ptr<FirestoreGrpcClient> FirestoreGrpcClient::production(std::shared_ptr<AuthService> auth) {
  const EnvConfig config = EnvConfig::forEnv(buildEnv());
  const QString emulatorHost = qEnvironmentVariable("FIRESTORE_EMULATOR_HOST");
  const FirestoreEndpoint endpoint = firestoreEndpointOf(config, emulatorHost);
  return std::make_shared<FirestoreGrpcClient>(std::move(auth), endpoint.host, endpoint.port, config.projectId,
                                               endpoint.secure);
}

QString FirestoreGrpcClient::documentsRoot() const { return database_ + QStringLiteral("/documents"); }

QString FirestoreGrpcClient::documentName(const QString& path) const {
  return documentsRoot() + QLatin1Char('/') + path;
}

QByteArray firestoreRequestParams(const QString& database) {
  // encodeURIComponent: letters, digits and - _ . ! ~ * ' ( ) stay.
  return QByteArrayLiteral("database=") + database.toUtf8().toPercentEncoding("!~*'()");
}

FirestoreCallOptions FirestoreGrpcClient::callOptions(const QString& idToken,
                                                      std::optional<std::chrono::milliseconds> timeout) const {
  FirestoreCallOptions options;
  options.metadata.append({QByteArrayLiteral("authorization"), QByteArrayLiteral("Bearer ") + idToken.toUtf8()});
  options.metadata.append({QByteArrayLiteral("google-cloud-resource-prefix"), database_.toUtf8()});
  options.metadata.append({QByteArrayLiteral("x-goog-request-params"), firestoreRequestParams(database_)});
  options.timeout = timeout;
  return options;
}

void FirestoreGrpcClient::dispose() { channel_.reset(); }

QCoro::Task<QString> FirestoreGrpcClient::tokenWithin(std::chrono::milliseconds wait) {
  std::optional<QString> token;
  bool timedOut = false;
  try {
    auto asking = withTimeLimit(auth_->getIdToken(), wait, timers_);
    token = co_await std::move(asking);
  } catch (const TimeoutError&) {
    timedOut = true;
  }
  if (timedOut || !token || token->isEmpty() || !isHeaderValue(*token)) throw FirestoreAuthUnavailable();
  QString text = *token;
  co_return text;
}

QCoro::Task<QString> FirestoreGrpcClient::idToken() { return tokenWithin(kFirestoreTokenWait); }

QCoro::Task<std::optional<FirestoreDocument>> FirestoreGrpcClient::unary(
    QByteArray method, QByteArray request, QString token, std::optional<std::chrono::milliseconds> timeout) {
  if (!channel_) throw shutDown();
  const bool readsDocument = method == kGetDocumentMethod.c_str();
  auto call = std::make_shared<UnaryCall>();
  call->channel = channel_;
  applyOptions(call->context, callOptions(token, timeout));
  call->request = bufferOf(request);
  call->promise.start();
  QFuture<UnaryOutcome> completion = call->promise.future();
  const std::string path = method.toStdString();
  channel_->stub.UnaryCall(&call->context, path, grpc::StubOptions(), &call->request, &call->response,
                           [call, readsDocument](grpc::Status status) mutable {
                             UnaryOutcome outcome;
                             outcome.code = static_cast<int>(status.error_code());
                             outcome.message = statusMessage(status);
                             if (status.ok() && readsDocument) {
                               try {
                                 const QByteArray bytes = bytesOf(call->response);
                                 outcome.document.emplace(decodeDocument(bytes));
                               } catch (...) {
                                 outcome.decodeError = std::current_exception();
                               }
                             }
                             call->promise.addResult(std::move(outcome));
                             call->promise.finish();
                             releaseOnUi(std::move(call));
                           });
  co_await completion;
  const UnaryOutcome outcome = completion.result();
  if (outcome.decodeError) std::rethrow_exception(outcome.decodeError);
  if (outcome.code != 0) throw RemoteCallError(outcome.code, outcome.message);
  std::optional<FirestoreDocument> document = outcome.document;
  co_return document;
}

QCoro::Task<std::optional<FirestoreDocument>> FirestoreGrpcClient::unaryWithReauth(QByteArray method,
                                                                                   QByteArray request) {
  auto asking = idToken();
  const QString token = co_await asking;
  try {
    auto calling = unary(method, request, token, kFirestoreCallTimeout);
    std::optional<FirestoreDocument> result = co_await calling;
    co_return result;
  } catch (const RemoteCallError& e) {
    if (e.code() != kUnauthenticated) throw;
  }
  // One fresh token and one more attempt, whose outcome is final.
  auto askingAgain = idToken();
  const QString fresh = co_await askingAgain;
  auto again = unary(method, request, fresh, kFirestoreCallTimeout);
  std::optional<FirestoreDocument> result = co_await again;
  co_return result;
}

QCoro::Task<> FirestoreGrpcClient::commit(QByteArray request, std::optional<std::chrono::milliseconds> budget) {
  if (!budget) {
    auto committing = unaryWithReauth(QByteArray::fromStdString(kCommitMethod), request);
    co_await committing;
    co_return;
  }
  QElapsedTimer stopwatch;
  stopwatch.start();
  const auto left = [&] {
    return std::chrono::duration_cast<std::chrono::microseconds>(*budget) -
           std::chrono::microseconds(stopwatch.nsecsElapsed() / 1000);
  };
  if (left() < std::chrono::microseconds(1)) throw EraseRefused(QStringLiteral("erase budget spent before sending"));
  QString token;
  bool refused = false;
  try {
    auto asking = tokenWithin(std::chrono::duration_cast<std::chrono::milliseconds>(left()));
    token = co_await asking;
  } catch (...) {
    refused = true;
  }
  if (refused) throw EraseRefused(QStringLiteral("no ID token within the erase budget"));
  if (left() < std::chrono::microseconds(1)) throw EraseRefused(QStringLiteral("erase budget spent before sending"));
  const auto deadline = std::chrono::duration_cast<std::chrono::milliseconds>(left());
  auto committing = unary(QByteArray::fromStdString(kCommitMethod), request, token, deadline);
  co_await committing;
}

QCoro::Task<std::optional<FirestoreDocument>> FirestoreGrpcClient::getDocument(QString documentName) {
  std::optional<FirestoreDocument> document;
  try {
    auto reading =
        unaryWithReauth(QByteArray::fromStdString(kGetDocumentMethod), encodeGetDocumentRequest(documentName));
    document = co_await reading;
  } catch (const RemoteCallError& e) {
    if (e.code() != kGrpcNotFound) throw;
    document.reset();
  }
  co_return document;
}

std::shared_ptr<FirestoreListenCall> FirestoreGrpcClient::listen(QByteArray request, QString idToken) {
  if (!channel_) return std::make_shared<RefusedListenCall>(std::make_exception_ptr(shutDown()));
  if (!isHeaderValue(idToken)) {
    return std::make_shared<RefusedListenCall>(std::make_exception_ptr(FirestoreAuthUnavailable()));
  }
  auto sink = std::make_shared<ListenSink>();
  auto reactor = std::make_shared<ListenReactor>(channel_, channel_->stub, request, callOptions(idToken), sink);
  reactor->start(reactor);
  return std::make_shared<GrpcListenCall>(std::move(sink), std::move(reactor));
}

std::shared_ptr<FirestoreGrpcClient> sharedFirestoreGrpcClient(
    std::shared_ptr<AuthService> auth,
    const std::function<std::shared_ptr<FirestoreGrpcClient>(std::shared_ptr<AuthService>)>& make) {
  static std::shared_ptr<FirestoreGrpcClient> shared;
  if (shared && shared->auth() == auth) return shared;
  // The old channel is shut down, not awaited: its calls run to their end.
  if (shared) shared->dispose();
  shared = make(std::move(auth));
  return shared;
}

}  // namespace qv
