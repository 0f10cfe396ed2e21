#pragma once

// The chart service's search page and chart pages, fetched over HTTPS, with
// a refusal or challenge page told from a real one.
//
// Thread: the UI thread. Nothing here throws: every fetch ends ok, blocked
// or timeout.

#include <qcoro/qcorotask.h>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

namespace qv {

// The whole answer, its body included, must arrive within this.
inline constexpr std::chrono::milliseconds kUgFetchLimit{8000};
// A longer body is cut off and counts as blocked: no chart page comes near.
inline constexpr qint64 kUgBodyLimit = 16 * 1024 * 1024;
// The two headers every request sends, exactly.
inline constexpr char kUgUserAgent[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/141.0.0.0 "
    "Safari/537.36";
inline constexpr char kUgAccept[] = "text/html";

enum class UgFetchOutcome { ok, blocked, timeout };

// A fetch's outcome; `body`, the decoded page, is present exactly when the
// outcome is ok.
struct UgFetchResult {
  UgFetchOutcome outcome = UgFetchOutcome::blocked;
  std::optional<QString> body;
};

// Where the service lives: its registered domain, the web host within it
// that serves the search page, and that host's port (-1: the https
// default). Requests always use https.
struct UgSite {
  QString domain;
  QString webHost;
  int port = -1;

  // The real service, from import_hosts.h.
  static UgSite production();
};

// One client per user of the service (the song editor's picker). It owns
// its own network access, whose cookie jar keeps nothing, so a request
// carries only the two headers above and the transport's own. Requests may
// overlap.
class UltimateGuitarClient {
 public:
  struct Options {
    UgSite site = UgSite::production();
    std::chrono::milliseconds limit = kUgFetchLimit;
    // The TLS settings of every request (the certificates trusted); the
    // system's defaults when none.
    std::optional<QSslConfiguration> tls;
  };

  UltimateGuitarClient();
  explicit UltimateGuitarClient(Options options);
  // Closes the client.
  ~UltimateGuitarClient();
  UltimateGuitarClient(const UltimateGuitarClient&) = delete;
  UltimateGuitarClient& operator=(const UltimateGuitarClient&) = delete;

  // The search page for `query`: https://<web host>/search.php with
  // search_type=title and value=<query encoded as a query component>.
  QCoro::Task<UgFetchResult> search(QString query);
  // The chart page at `address`; blocked at once, without a request, unless
  // the address is https on a host of the service's domain.
  QCoro::Task<UgFetchResult> fetchSheet(QUrl address);
  // Ends the requests in flight (they give blocked) and refuses every later
  // one. The object is not used afterwards but may be destroyed at any time.
  void close();

 private:
  struct Session;
  // One GET. Static and holding the session, so that closing or destroying
  // the client while it waits leaves nothing dangling.
  static QCoro::Task<UgFetchResult> getPage(std::shared_ptr<Session> session, QUrl url, Options options);

  Options options_;
  std::shared_ptr<Session> session_;
};

}  // namespace qv
