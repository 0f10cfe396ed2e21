/*
 * Stands in for the cloud module's stores until one of them is used. A call on a loading store
 * asks its Made for the real object; Made asks the shared CloudModuleAccess for the module, which
 * loads it if needed, and then has the module make the store. Both results are kept, so later
 * calls only forward. Tasks report a failed load as their own exception, and streams report it
 * through their error callback. The stores differ in how they hold their Made: those with streams
 * share it with the stream, the others own it directly.
 */
#include "sync/remote/loading_cloud_stores.h"

#include "core/runtime_module.h"

namespace qv {

// Defined in the application, not in the module, so that the application can derive from the
// interface without the module being loaded.
CloudDocuments::~CloudDocuments() = default;

CloudModuleAccess::CloudModuleAccess(RuntimeModule& module) : runtime_(module) {}

// A failed attempt at getting the entry leaves `loaded_` null, which is what makes the next call
// try again. Only RuntimeModuleError is turned into CloudModuleUnavailable; other exceptions pass
// through unchanged, and the listener is not told of them.
CloudModule& CloudModuleAccess::module() {
  if (loaded_) return *loaded_;
  QString message;
  try {
    // The cast is unchecked: the exported function must have exactly the CloudModuleEntry
    // signature.
    auto entry = reinterpret_cast<CloudModuleEntry>(runtime_.entry(kCloudModuleEntry));
    loaded_ = entry();
    // Thrown inside the try, so that a null module takes the same path as a file that failed to
    // load.
    if (!loaded_) throw RuntimeModuleError(QStringLiteral("its entry gave no module"));
    // An endpoint given before the load is applied before the first caller gets the module, and so
    // before a store reached through this access can make a client.
    if (endpoint_) loaded_->aimClientsAt(*endpoint_);
    return *loaded_;
  } catch (const RuntimeModuleError& e) {
    message = moduleLoadFailure(QStringLiteral("cloud"), e);
  }
  // The listener hears of the failure before the caller does, and once per failed call: two
  // failing uses in a row tell it twice.
  if (onFailure_) onFailure_(message);
  throw CloudModuleUnavailable(message);
}

void CloudModuleAccess::aimClientsAt(CloudClientEndpoint endpoint) {
  // Kept for a load still to come; of several calls made before it, the last one counts.
  endpoint_ = endpoint;
  if (loaded_) loaded_->aimClientsAt(std::move(endpoint));
}

void CloudModuleAccess::setFailureListener(std::function<void(const QString&)> listener) {
  // Replaces the earlier listener; an empty function turns the reports off.
  onFailure_ = std::move(listener);
}

namespace {

// The module's object, made at the first use.
template <class T>
class Made {
 public:
  Made(std::shared_ptr<CloudModuleAccess> access, std::function<std::shared_ptr<T>(CloudModule&)> make)
      : access_(std::move(access)), make_(std::move(make)) {}

  T& get() {
    // `made_` is set only after both the load and `make_` succeeded. If either throws, it stays
    // empty and the next call starts over.
    if (!made_) made_ = make_(access_->module());
    return *made_;
  }

 private:
  std::shared_ptr<CloudModuleAccess> access_;
  std::function<std::shared_ptr<T>(CloudModule&)> make_;
  std::shared_ptr<T> made_;
};

// A stream whose listen loads the module; a failed load is its error.
template <class T, class Open>
Stream<T> forwardedStream(Open open) {
  // `open` runs at each listen, not when the stream is made. A stream can therefore be handed out
  // while the module is not loaded, and listening again after a failure repeats the attempt.
  return Stream<T>([open = std::move(open)](Sink<T> sink) -> std::function<void()> {
    std::optional<Stream<T>> upstream;
    try {
      upstream.emplace(open());
    } catch (...) {
      // Passing the error to the sink keeps it from being thrown out of listen. There is no
      // upstream to stop, so the cancel function is empty.
      sink.addError(std::current_exception());
      return {};
    }
    // The sink is copied into each callback because they outlive this call. The subscription sits
    // in a shared pointer since std::function needs a copyable closure, and that closure keeps it
    // alive until the listener is done.
    auto sub = std::make_shared<Subscription>(upstream->listen([sink](const T& v) { sink.add(v); },
                                                               [sink](std::exception_ptr e) { sink.addError(e); },
                                                               [sink] { sink.close(); }));
    return [sub] { sub->cancel(); };
  });
}

// `target_` is a plain member reached through `this`, so the store must outlive the tasks it has
// started.
class LoadingErasureStore final : public RemoteErasureStore {
 public:
  LoadingErasureStore(std::shared_ptr<CloudModuleAccess> access, std::shared_ptr<AuthService> auth)
      : target_(std::move(access), [auth](CloudModule& m) { return m.erasureStore(auth); }) {}
  QCoro::Task<bool> hasErasureReceipt(QString bandId, QString uid) override {
    // The load happens inside the coroutine, so its failure is stored in the task and appears when
    // the caller awaits it, not at the call.
    co_return co_await target_.get().hasErasureReceipt(std::move(bandId), std::move(uid));
  }
  QCoro::Task<bool> isBandErased(QString bandId) override {
    co_return co_await target_.get().isBandErased(std::move(bandId));
  }
  QCoro::Task<bool> isBandDeleted(QString bandId) override {
    co_return co_await target_.get().isBandDeleted(std::move(bandId));
  }

 private:
  Made<RemoteErasureStore> target_;
};

// The Made is shared here because the streams of watchMembers need it after the call has returned,
// perhaps after this store is gone.
class LoadingMemberStore final : public RemoteMemberStore {
 public:
  LoadingMemberStore(std::shared_ptr<CloudModuleAccess> access, std::shared_ptr<AuthService> auth)
      : target_(std::make_shared<Made<RemoteMemberStore>>(std::move(access),
                                                          [auth](CloudModule& m) { return m.memberStore(auth); })) {}
  Stream<QList<BandMemberInfo>> watchMembers(QString bandId) override {
    // Captures the shared target and not `this`, so a later listen does not depend on the store's
    // lifetime.
    return forwardedStream<QList<BandMemberInfo>>(
        [target = target_, bandId] { return target->get().watchMembers(bandId); });
  }
  QCoro::Task<> removeMember(QString bandId, QString uid) override {
    co_await target_->get().removeMember(std::move(bandId), std::move(uid));
  }
  QCoro::Task<> updateRole(QString bandId, QString role, QString uid) override {
    co_await target_->get().updateRole(std::move(bandId), std::move(role), std::move(uid));
  }
  QCoro::Task<> updateDisplayName(QString bandId, QString displayName, QString uid) override {
    co_await target_->get().updateDisplayName(std::move(bandId), std::move(displayName), std::move(uid));
  }
  QCoro::Task<> markSynced(QString bandId, QString uid) override {
    co_await target_->get().markSynced(std::move(bandId), std::move(uid));
  }

 private:
  std::shared_ptr<Made<RemoteMemberStore>> target_;
};

// Offers the server reads of ServerDocReader although `make` yields only a RemoteEntityStore.
// Calls of the plain store interface go straight to the target, while the server-only ones go
// through reader(), which checks that the target supports them.
class LoadingEntityStore final : public ServerDocReader {
 public:
  LoadingEntityStore(std::shared_ptr<CloudModuleAccess> access, QString storeName,
                     std::function<std::shared_ptr<RemoteEntityStore>(CloudModule&)> make)
      : storeName_(std::move(storeName)),
        target_(std::make_shared<Made<RemoteEntityStore>>(std::move(access), std::move(make))) {}

  // Answered from the name given at construction, so asking for it never loads the module.
  QString storeName() const override { return storeName_; }
  Stream<QList<ValueMap>> watchAll(QString bandId) override {
    return forwardedStream<QList<ValueMap>>([target = target_, bandId] { return target->get().watchAll(bandId); });
  }
  Stream<SnapshotConnectivity> watchConnectivity(QString bandId) override {
    return forwardedStream<SnapshotConnectivity>(
        [target = target_, bandId] { return target->get().watchConnectivity(bandId); });
  }
  QCoro::Task<> pushFields(QString bandId, QString docId, RemoteFieldMap fields) override {
    // The parameters are the coroutine's own copies, so moving them on is harmless to the caller
    // even when the task is suspended.
    co_await target_->get().pushFields(std::move(bandId), std::move(docId), std::move(fields));
  }
  QCoro::Task<> pushFieldsBatch(QString bandId, OrderedMap<QString, RemoteFieldMap> docs) override {
    co_await target_->get().pushFieldsBatch(std::move(bandId), std::move(docs));
  }
  QCoro::Task<std::optional<ValueMap>> confirmWrite(QString bandId, QString docId, RemoteFieldTest accepts) override {
    // Needs only the plain store interface, so it works on a target without server reads too.
    co_return co_await target_->get().confirmWrite(std::move(bandId), std::move(docId), std::move(accepts));
  }
  QCoro::Task<OrderedMap<QString, ValueMap>> confirmWrites(QString bandId, QStringList docIds,
                                                           QString writeId) override {
    co_return co_await target_->get().confirmWrites(std::move(bandId), std::move(docIds), std::move(writeId));
  }
  QCoro::Task<std::optional<ValueMap>> readServerDoc(QString bandId, QString docId) override {
    co_return co_await reader().readServerDoc(std::move(bandId), std::move(docId));
  }
  QCoro::Task<std::optional<ValueMap>> pushFieldsIfUnchanged(QString bandId, QString docId, RemoteFieldMap fields,
                                                             RemoteFieldTest stillAcceptable) override {
    co_return co_await reader().pushFieldsIfUnchanged(std::move(bandId), std::move(docId), std::move(fields),
                                                      std::move(stillAcceptable));
  }
  QCoro::Task<bool> replaceFields(QString bandId, QString docId, ValueMap fields,
                                  std::chrono::milliseconds limit) override {
    // `limit` is passed on only after the module is loaded and the store made; the time spent on
    // that does not count against it.
    co_return co_await reader().replaceFields(std::move(bandId), std::move(docId), std::move(fields), limit);
  }

 private:
  // Loads the module if needed, then asks the store for its server-read side. A store without one
  // gives a StateError naming it, such as "GrpcSongStore offers no server reads". The pointer is
  // not owned; it is used while `target_` holds the store.
  ServerDocReader& reader() {
    ServerDocReader* reader = target_->get().asServerDocReader();
    if (!reader) throw StateError(storeName_ + QStringLiteral(" offers no server reads"));
    return *reader;
  }

  QString storeName_;
  std::shared_ptr<Made<RemoteEntityStore>> target_;
};

class LoadingTermsAcceptance final : public TermsAcceptanceRemote {
 public:
  // The closure holds its own reference to `auth`, which keeps the sign-in service alive for as
  // long as this store exists.
  LoadingTermsAcceptance(std::shared_ptr<CloudModuleAccess> access, std::shared_ptr<AuthService> auth)
      : target_(std::move(access), [auth](CloudModule& m) { return m.termsAcceptance(auth); }) {}
  QCoro::Task<> write(QString uid, QString version) override {
    co_await target_.get().write(std::move(uid), std::move(version));
  }

 private:
  Made<TermsAcceptanceRemote> target_;
};

// Only tasks and no streams, so the target is owned directly; the first read or write loads the
// module.
class LoadingMarketingConsent final : public MarketingConsentStore {
 public:
  LoadingMarketingConsent(std::shared_ptr<CloudModuleAccess> access, std::shared_ptr<AuthService> auth)
      : target_(std::move(access), [auth](CloudModule& m) { return m.marketingConsent(auth); }) {}
  QCoro::Task<std::optional<bool>> readOptIn(QString uid) override {
    co_return co_await target_.get().readOptIn(std::move(uid));
  }
  QCoro::Task<bool> readOffersConsent(QString uid) override {
    co_return co_await target_.get().readOffersConsent(std::move(uid));
  }
  QCoro::Task<> recordOptIn(bool optIn, QString uid) override {
    co_await target_.get().recordOptIn(optIn, std::move(uid));
  }

 private:
  Made<MarketingConsentStore> target_;
};

// The application's form of CloudDocuments. A missing document and a module that fails to load
// stay distinct: the first is an empty result of readFields, the second an exception.
class LoadingCloudDocuments final : public CloudDocuments {
 public:
  LoadingCloudDocuments(std::shared_ptr<CloudModuleAccess> access, std::shared_ptr<AuthService> auth)
      : target_(std::move(access), [auth](CloudModule& m) { return m.documents(auth); }) {}
  QCoro::Task<std::optional<ValueMap>> readFields(QString path) override {
    co_return co_await target_.get().readFields(std::move(path));
  }
  QCoro::Task<> updateExistingFields(QString path, RemoteFieldMap fields) override {
    co_await target_.get().updateExistingFields(std::move(path), std::move(fields));
  }

 private:
  Made<CloudDocuments> target_;
};

}  // namespace

std::shared_ptr<RemoteErasureStore> loadingErasureStore(std::shared_ptr<CloudModuleAccess> access,
                                                        std::shared_ptr<AuthService> auth) {
  return std::make_shared<LoadingErasureStore>(std::move(access), std::move(auth));
}

std::shared_ptr<RemoteMemberStore> loadingMemberStore(std::shared_ptr<CloudModuleAccess> access,
                                                      std::shared_ptr<AuthService> auth) {
  return std::make_shared<LoadingMemberStore>(std::move(access), std::move(auth));
}

// Unlike the other factories this one takes no AuthService: `make` must carry the sign-in itself
// and picks the collection, for example by calling songStore or setlistStore on the module it is
// given. It runs at the first use, so what it captures must still be valid then.
std::shared_ptr<ServerDocReader> loadingEntityStore(
    std::shared_ptr<CloudModuleAccess> access, QString storeName,
    std::function<std::shared_ptr<RemoteEntityStore>(CloudModule&)> make) {
  return std::make_shared<LoadingEntityStore>(std::move(access), std::move(storeName), std::move(make));
}

std::shared_ptr<TermsAcceptanceRemote> loadingTermsAcceptance(std::shared_ptr<CloudModuleAccess> access,
                                                              std::shared_ptr<AuthService> auth) {
  return std::make_shared<LoadingTermsAcceptance>(std::move(access), std::move(auth));
}

std::shared_ptr<MarketingConsentStore> loadingMarketingConsent(std::shared_ptr<CloudModuleAccess> access,
                                                               std::shared_ptr<AuthService> auth) {
  return std::make_shared<LoadingMarketingConsent>(std::move(access), std::move(auth));
}

std::shared_ptr<CloudDocuments> loadingCloudDocuments(std::shared_ptr<CloudModuleAccess> access,
                                                      std::shared_ptr<AuthService> auth) {
  return std::make_shared<LoadingCloudDocuments>(std::move(access), std::move(auth));
}

}  // namespace qv
