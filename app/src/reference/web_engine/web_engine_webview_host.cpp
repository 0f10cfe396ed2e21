/*
 * Runs player pages in a Qt WebEngine view. initialize comes first: it builds the view and its
 * page on the shared profile, installs the script bridge and starts mirroring the cookie store.
 * Before that, and after dispose, loading an address or running a script throws a StateError. A
 * page's text goes from the injected script over the web channel to the bridge object and leaves
 * as messageReceived. makeSessionCookiesDurable works from the cookie mirror, passing it on as
 * JSON and writing the chosen cookies back to the store with an expiry date.
 */
#include "reference/web_engine/web_engine_webview_host.h"

#include "core/errors.h"
#include "core/log.h"
#include "reference/web/pending_completion.h"
#include "reference/web/player_messages.h"
#include "reference/web/player_page_server.h"
#include "reference/web/session_cookie_promotion.h"
#include "reference/web_engine/web_engine_profile.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QWebChannel>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace qv {

// The one object the pages reach: a single method taking one text.
class WebviewBridge final : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 public Q_SLOTS:
  void postMessage(const QString& text) {
    // A longer text is dropped without an answer to the page. size() counts UTF-16 units, so one
    // emoji may count as two.
    if (text.size() <= kPlayerMessageLimit) Q_EMIT received(text);
  }

 Q_SIGNALS:
  void received(const QString& text);
};

namespace {

// Used both to register the object and to spell the script that looks it up, so the two cannot
// drift apart.
constexpr char kWebviewBridgeName[] = "quorvellaBridge";

// Gives the pages "QuorvellaYoutube.postMessage(text)", holding the texts
// posted before the channel is up.
QString webviewBridgeScript() {
  // Qt's channel library goes first in the same script, because the code after it calls the
  // QWebChannel constructor.
  QFile channel(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  channel.open(QIODevice::ReadOnly);
  return QString::fromUtf8(channel.readAll()) + QStringLiteral(R"(
(function () {
  var queue = [];
  var bridge = null;
  window.QuorvellaYoutube = {
    postMessage: function (text) {
      text = String(text);
      if (bridge) bridge.postMessage(text); else queue.push(text);
    }
  };
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.)") +
         QString::fromLatin1(kWebviewBridgeName) + QStringLiteral(R"(;
    queue.forEach(function (text) { bridge.postMessage(text); });
    queue = [];
  });
})();
)");
}

// Refuses new windows and every device or screen permission.
class PlayerWebPage final : public QWebEnginePage {
 public:
  explicit PlayerWebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
      setFeaturePermission(origin, feature, PermissionDeniedByUser);
    });
  }

 protected:
  // With no page returned, the requested window has nowhere to open.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

QJsonObject cookieJsonOf(const QNetworkCookie& cookie) {
  QJsonObject object{{QStringLiteral("name"), QString::fromUtf8(cookie.name())},
                     {QStringLiteral("value"), QString::fromUtf8(cookie.value())},
                     {QStringLiteral("domain"), cookie.domain()},
                     {QStringLiteral("path"), cookie.path()},
                     {QStringLiteral("secure"), cookie.isSecure()},
                     {QStringLiteral("httpOnly"), cookie.isHttpOnly()},
                     {QStringLiteral("session"), cookie.isSessionCookie()}};
  switch (cookie.sameSitePolicy()) {
    case QNetworkCookie::SameSite::Lax: object.insert(QStringLiteral("sameSite"), QStringLiteral("Lax")); break;
    case QNetworkCookie::SameSite::Strict: object.insert(QStringLiteral("sameSite"), QStringLiteral("Strict")); break;
    case QNetworkCookie::SameSite::None: object.insert(QStringLiteral("sameSite"), QStringLiteral("None")); break;
    // The key is left out; cookieFromJson in turn leaves the policy untouched when it finds none.
    case QNetworkCookie::SameSite::Default: break;
  }
  return object;
}

// Expects an "expires" key in epoch seconds, which cookieJsonOf does not write. Without it the
// date would read as 0, the start of 1970, and the cookie would already be expired.
QNetworkCookie cookieFromJson(const QJsonObject& object) {
  QNetworkCookie cookie(object.value(u"name").toString().toUtf8(), object.value(u"value").toString().toUtf8());
  cookie.setDomain(object.value(u"domain").toString());
  cookie.setPath(object.value(u"path").toString());
  cookie.setSecure(object.value(u"secure").toBool());
  cookie.setHttpOnly(object.value(u"httpOnly").toBool());
  const QString sameSite = object.value(u"sameSite").toString();
  if (sameSite == u"Lax") cookie.setSameSitePolicy(QNetworkCookie::SameSite::Lax);
  if (sameSite == u"Strict") cookie.setSameSitePolicy(QNetworkCookie::SameSite::Strict);
  if (sameSite == u"None") cookie.setSameSitePolicy(QNetworkCookie::SameSite::None);
  cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(object.value(u"expires").toInteger(), Qt::UTC));
  return cookie;
}

// The value is not compared, so a cookie whose value changed still matches the entry held for it.
bool sameCookie(const QNetworkCookie& a, const QNetworkCookie& b) {
  return a.name() == b.name() && a.domain() == b.domain() && a.path() == b.path();
}

}  // namespace

WebEngineWebviewHost::WebEngineWebviewHost(std::optional<QString> profileFolder, PlayerPageServerFactory serverFactory)
    : profileFolder_(std::move(profileFolder)), serverFactory_(std::move(serverFactory)) {
  // Calling an empty std::function throws, so the default is filled in here and servePlayerPage
  // needs no check.
  if (!serverFactory_)
    serverFactory_ = [](QByteArray page) { return std::make_unique<PlayerPageServer>(std::move(page)); };
}

// The QPointer is null once the view has been deleted elsewhere, for instance by a parent widget,
// and deleting null does nothing.
WebEngineWebviewHost::~WebEngineWebviewHost() { delete view_.data(); }

QWebEngineView& WebEngineWebviewHost::view() {
  if (!view_) throw StateError(QStringLiteral("The web view host was not initialised or was disposed"));
  return *view_;
}

QCoro::Task<> WebEngineWebviewHost::initialize() {
  ensurePersistentWebviewEnvironment(profileFolder_);
  QWebEngineProfile* profile = webviewProfile();
  auto* view = new QWebEngineView();
  // The page is a child of the view, the channel of the page and the bridge of the channel, so
  // deleting the view frees the whole chain.
  auto* page = new PlayerWebPage(profile, view);
  view->setPage(page);
  view->setContextMenuPolicy(Qt::NoContextMenu);
  view_ = view;

  auto* channel = new QWebChannel(page);
  auto* bridge = new WebviewBridge(channel);
  channel->registerObject(QString::fromLatin1(kWebviewBridgeName), bridge);
  // Has to be the world the injected script runs in, since qt.webChannelTransport exists only
  // there.
  page->setWebChannel(channel, QWebEngineScript::MainWorld);
  connect(bridge, &WebviewBridge::received, this, &DockedWebviewHost::messageReceived);

  QWebEngineScript script;
  script.setName(QStringLiteral("quorvella-bridge"));
  script.setSourceCode(webviewBridgeScript());
  // Ahead of the page's own scripts, so they find the postMessage object from their first line.
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  page->scripts().insert(script);

  connect(view, &QWebEngineView::urlChanged, this, [this](const QUrl& url) { Q_EMIT urlChanged(url.toString()); });

  QWebEngineCookieStore* store = profile->cookieStore();
  // Connected before loadAllCookies, which reports the stored cookies through cookieAdded; a later
  // connection could miss some.
  connect(store, &QWebEngineCookieStore::cookieAdded, this, &WebEngineWebviewHost::keepCookie);
  connect(store, &QWebEngineCookieStore::cookieRemoved, this, &WebEngineWebviewHost::forgetCookie);
  store->loadAllCookies();
  co_return;
}

QCoro::Task<QString> WebEngineWebviewHost::servePlayerPage(QString page) {
  // The first page wins: later calls get the same address whatever page they pass. dispose empties
  // server_, so a call after it would make a new server.
  if (!server_) {
    server_ = serverFactory_(page.toUtf8());
    address_ = server_->address();
  }
  QString address = address_;
  co_return address;
}

QCoro::Task<> WebEngineWebviewHost::loadUrl(QString url) {
  view().load(QUrl(url));
  co_return;
}

QCoro::Task<> WebEngineWebviewHost::runScript(QString script) {
  QWebEnginePage* page = view().page();
  // Shared, because the script's callback and the destroyed handler both hold it, and either may
  // be the one that ends the wait.
  const auto done = std::make_shared<PendingCompletion>();
  // The page answers no callback once it is gone.
  const QMetaObject::Connection gone =
      connect(page, &QObject::destroyed, done.get(), [done] { done->finish(nullptr); });
  // The script's value is discarded, so to the caller a script that failed looks like one that
  // ran.
  page->runJavaScript(script, QWebEngineScript::MainWorld, [done](const QVariant&) { done->finish(nullptr); });
  QCoro::Task<> waiting = done->wait();
  co_await std::move(waiting);
  // The handler holds the very object that is its context, so both would stay until the page is
  // destroyed if the connection were left in place.
  QObject::disconnect(gone);
}

// Null before initialize and after dispose, where loadUrl and runScript throw instead.
QWidget* WebEngineWebviewHost::buildSurface() { return view_.data(); }

void WebEngineWebviewHost::keepCookie(const QNetworkCookie& cookie) {
  // An updated cookie thus replaces its old entry, and the list keeps one per name, domain and
  // path.
  forgetCookie(cookie);
  cookies_ << cookie;
}

void WebEngineWebviewHost::forgetCookie(const QNetworkCookie& cookie) {
  cookies_.removeIf([&](const QNetworkCookie& held) { return sameCookie(held, cookie); });
}

QByteArray WebEngineWebviewHost::cookiesJson() const {
  QJsonArray list;
  for (const QNetworkCookie& cookie : cookies_) list.append(cookieJsonOf(cookie));
  return QJsonDocument(QJsonObject{{QStringLiteral("cookies"), list}}).toJson(QJsonDocument::Compact);
}

QCoro::Task<int> WebEngineWebviewHost::makeSessionCookiesDurable(QSet<QString> names, std::chrono::seconds lifetime) {
  int promoted = 0;
  try {
    // Worked out once, so the whole batch expires together: 31,536,000 seconds put it 365 days
    // from now.
    const qint64 expires = QDateTime::currentSecsSinceEpoch() + lifetime.count();
    const std::optional<SessionCookiePromotion> promotion = buildSessionCookiePromotion(cookiesJson(), names, expires);
    if (promotion) {
      QWebEngineCookieStore* store = view().page()->profile()->cookieStore();
      const QJsonArray list = QJsonDocument::fromJson(promotion->parameters).object().value(u"cookies").toArray();
      for (const QJsonValue& item : list) {
        const QNetworkCookie cookie = cookieFromJson(item.toObject());
        // A cookie without a leading dot is the host's own.
        QString origin = cookie.domain();
        // The leading dot of a domain cookie is no part of a host name: ".example.com" gives the
        // origin host "example.com", while the cookie itself keeps its dot.
        if (origin.startsWith(u'.')) origin.remove(0, 1);
        store->setCookie(cookie, QUrl(QStringLiteral("https://") + origin + u'/'));
      }
      // Counts the names taken, not confirmed writes: setCookie works asynchronously and returns
      // nothing.
      promoted = static_cast<int>(promotion->names.size());
    }
  } catch (...) {
    // Never the cookies themselves: they are the session.
    debugLog(QStringLiteral("Could not make the Spotify session durable: ") +
             describeException(std::current_exception()));
    // Also 0 when some cookies had already been handed to the store. The caller cannot tell a
    // failure from having nothing to promote.
    promoted = 0;
  }
  co_return promoted;
}

QCoro::Task<> WebEngineWebviewHost::dispose() {
  // Taken out of the member first, so the host is left without a server even when close throws.
  std::unique_ptr<PlayerPageServer> server = std::move(server_);
  // Keeps the first failure until the end, so that a server that fails to close does not stop the
  // view from being taken down.
  std::exception_ptr failure;
  if (server) {
    try {
      server->close();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  try {
    if (QWebEngineView* view = view_.data()) {
      // Cleared ahead of the deletion, so later calls fail in view() rather than reach a view that
      // is waiting to be deleted.
      view_.clear();
      view->hide();
      // Detached at once, so the surrounding widget no longer owns it. deleteLater then waits for
      // the event loop, letting any handler of the view still on the stack finish.
      view->setParent(nullptr);
      view->deleteLater();
    }
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
  co_return;
}

}  // namespace qv

#include "web_engine_webview_host.moc"
