/*
 * Tests three things about shared audio links: rewriting Dropbox, Google Drive and OneDrive share
 * addresses into direct downloads, wording the status line for a link, and checking over the
 * network what a link really serves. The rewriting and wording tests call plain functions on
 * strings. The fixture's tests run the check against a loopback HTTP server, whose address stands
 * in for two of the service hosts. A route has to be registered before the check that asks for it,
 * and the server's record of requests is read after the check has ended.
 */
#include "import/shared_audio_link.h"
#include "fakes/loopback_http_server.h"
#include "import/import_hosts.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QNetworkAccessManager>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

QString https(QStringView host, const char* rest) {
  return QStringLiteral("https://") + host.toString() + QString::fromUtf8(rest);
}

// Dropbox links trade dl=0 for raw=1, or gain raw=1 where there is no query. Drive's ID moves from
// the path into id=, with resourcekey kept, usp dropped and http raised to https. OneDrive's id is
// passed on as resid. Links that aren't shares, lack an ID or are short links come back unchanged,
// as does a local path.
TEST(SharedAudioLink, ShareLinksBecomeDirectDownloads) {
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {https(kDropboxWwwHost, "/scl/fi/x/a.mp3?rlkey=k&dl=0"), https(kDropboxWwwHost, "/scl/fi/x/a.mp3?rlkey=k&raw=1")},
      {https(kDropboxWebHost, "/s/x/a.mp3"), https(kDropboxWebHost, "/s/x/a.mp3?raw=1")},
      {https(kDropboxWwwHost, "/home/a.mp3?dl=0"), https(kDropboxWwwHost, "/home/a.mp3?dl=0")},
      {QStringLiteral("http://") + kGoogleDriveHost.toString() +
           QStringLiteral("/file/d/ID/view?usp=sharing&resourcekey=K"),
       https(kGoogleDriveHost, "/uc?export=download&id=ID&resourcekey=K")},
      {https(kGoogleDriveHost, "/open?id=ID"), https(kGoogleDriveHost, "/uc?export=download&id=ID")},
      {https(kGoogleDriveHost, "/open?usp=x"), https(kGoogleDriveHost, "/open?usp=x")},
      {https(kOneDriveHost, "/?cid=C&id=ID"), https(kOneDriveHost, "/download?cid=C&resid=ID&download=1")},
      {https(kOneDriveHost, "/redir?resid=R&download=0"), https(kOneDriveHost, "/download?resid=R&download=1")},
      {https(kOneDriveHost, "/?cid=C"), https(kOneDriveHost, "/?cid=C")},
      {https(kOneDriveShortLinkHost, "/u/s!abc"), https(kOneDriveShortLinkHost, "/u/s!abc")},
      {QStringLiteral("/home/me/song.mp3"), QStringLiteral("/home/me/song.mp3")},
  };
  // The rows have no names, so the input is printed to tell which one failed.
  for (const auto& c : cases) EXPECT_EQ(rewriteSharedAudioLink(c.in), c.out) << c.in.toStdString();
}

TEST(SharedAudioLink, StatusLines) {
  const QString dropbox = https(kDropboxWwwHost, "/s/x/a.mp3");
  EXPECT_EQ(sharedAudioStatusMessage(SharedAudioLinkStatus::audio, dropbox),
            QStringLiteral("✓ Dropbox link - plays in Quorvella"));
  EXPECT_EQ(sharedAudioStatusMessage(SharedAudioLinkStatus::webPage, dropbox),
            QStringLiteral("This link opens a web page, not audio. Set sharing to \"Anyone with the link\"."));
  // The same webPage status as above: here the host of the link picks the wording.
  EXPECT_EQ(sharedAudioStatusMessage(SharedAudioLinkStatus::webPage, https(kOneDriveShortLinkHost, "/u/s")),
            QStringLiteral("OneDrive short links (1drv.ms) aren't supported. Open the link in your browser and "
                           "paste the full onedrive.live.com address."));
  EXPECT_EQ(sharedAudioStatusMessage(SharedAudioLinkStatus::unavailable, dropbox),
            QStringLiteral("Can't check the link right now - it will play once you're online."));
  // No status gives no message at all, not an empty string.
  EXPECT_EQ(sharedAudioStatusMessage(std::nullopt, dropbox), std::nullopt);
  EXPECT_EQ(sharedAudioService(https(kGoogleDriveHost, "/x")), QStringLiteral("Google Drive"));
  EXPECT_EQ(sharedAudioService(QStringLiteral("https://example.org/a.mp3")), QStringLiteral("Audio"));
}

// Both replaced hosts get the same address, so a loopback URL matches the Dropbox entry and the
// short-link entry alike. The other hosts keep their defaults.
class SharedAudioCheckTest : public ::testing::Test {
 protected:
  SharedAudioCheckTest() {
    loopback.dropboxWww = QStringLiteral("127.0.0.1");
    loopback.oneDriveShortLink = QStringLiteral("127.0.0.1");
  }
  // Runs the check to its end without handing it a network manager. Tests that need their own
  // manager call checkSharedAudioLink directly.
  SharedAudioLinkStatus check(const QString& path, std::chrono::milliseconds limit = 5s) {
    return runTask(checkSharedAudioLink(server.url(path), nullptr, limit, loopback));
  }
  LoopbackHttpServer server;
  SharedAudioHosts loopback;
};

TEST_F(SharedAudioCheckTest, AudioIsKnownByItsHeadersWithoutWaitingForTheBody) {
  // One byte a minute makes the 512-byte body last over eight hours, far past the check's five
  // seconds, so the audio result can only come from the headers.
  LoopbackHttpServer::Route held = LoopbackHttpServer::answering(206, QByteArray(512, 'x'), "audio/mpeg");
  held.chunkBytes = 1;
  held.chunkInterval = 60s;
  server.route(QStringLiteral("/a.mp3"), held);

  EXPECT_EQ(check(QStringLiteral("/a.mp3")), SharedAudioLinkStatus::audio);
  ASSERT_EQ(server.requests().size(), 1);
  // Both ends of a byte range count, so 0-511 asks for 512 bytes.
  EXPECT_EQ(server.requests().front().headers.value("range"), QByteArray("bytes=0-511"));
}

// An HTML type means a web page even on a 404, while an audio type on a 404 is unavailable. With
// no type the first bytes decide: "ID3" or an MPEG frame sync is audio. The RIFF row has 11 bytes,
// one short of the 12 needed to name the form after RIFF and the size.
TEST_F(SharedAudioCheckTest, StatusAndContentTypeDecide) {
  const struct {
    int status;
    QByteArray type;
    QByteArray body;
    SharedAudioLinkStatus expected;
  } cases[] = {
      {404, "audio/mpeg", "", SharedAudioLinkStatus::unavailable},
      {404, "text/html; charset=utf-8", "<html>", SharedAudioLinkStatus::webPage},
      {200, "", "ID3\x04 and the rest of a tag", SharedAudioLinkStatus::audio},
      {200, "", QByteArray("\xff\xfb", 2), SharedAudioLinkStatus::audio},
      {200, "", "RIFF1234567", SharedAudioLinkStatus::webPage},
      {200, "application/octet-stream", QByteArray(64, 'z'), SharedAudioLinkStatus::webPage},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The trace takes n before it is raised, so a failure marked 0 belongs to the first row,
    // served at /case1.
    SCOPED_TRACE(n);
    const QString path = QStringLiteral("/case%1").arg(++n);
    server.route(path, LoopbackHttpServer::answering(c.status, c.body, c.type));
    EXPECT_EQ(check(path), c.expected);
  }
}

TEST_F(SharedAudioCheckTest, AShortLinksPageIsAWebPageWithTheShortLinkLine) {
  server.route(QStringLiteral("/u/s"), LoopbackHttpServer::answering(200, "<html></html>", "text/html"));
  EXPECT_EQ(check(QStringLiteral("/u/s")), SharedAudioLinkStatus::webPage);
  EXPECT_TRUE(sharedAudioStatusMessage(SharedAudioLinkStatus::webPage, server.url(QStringLiteral("/u/s")), loopback)
                  ->startsWith(QStringLiteral("OneDrive short links (127.0.0.1)")));
}

TEST_F(SharedAudioCheckTest, ARedirectToAudioIsFollowedAndEndlessOnesAreNot) {
  LoopbackHttpServer::Route moved = LoopbackHttpServer::answering(302, "");
  moved.headers.insert("Location", server.url(QStringLiteral("/a.mp3")).toUtf8());
  server.route(QStringLiteral("/moved"), moved);
  server.route(QStringLiteral("/a.mp3"), LoopbackHttpServer::answering(200, "", "audio/mpeg"));
  EXPECT_EQ(check(QStringLiteral("/moved")), SharedAudioLinkStatus::audio);

  // This route points at itself, so the check ends only through its own bound on redirects or its
  // time limit. The low request count below shows that it is the redirect bound.
  LoopbackHttpServer::Route loop = LoopbackHttpServer::answering(302, "");
  loop.headers.insert("Location", server.url(QStringLiteral("/loop")).toUtf8());
  server.route(QStringLiteral("/loop"), loop);
  EXPECT_EQ(check(QStringLiteral("/loop")), SharedAudioLinkStatus::unavailable);
  // The first request and five redirects; the network layer may send one of
  // them again when it loses a kept-alive connection on a loaded machine.
  EXPECT_LE(server.requestCount(QStringLiteral("/loop")), 7);
}

TEST_F(SharedAudioCheckTest, AServerThatNeverAnswersIsUnavailableAtTheLimit) {
  LoopbackHttpServer::Route late = LoopbackHttpServer::answering(200, "", "audio/mpeg");
  late.delay = 400ms;
  server.route(QStringLiteral("/late"), late);
  // Declared in the test so that it is still alive when the late answer comes in, after the check
  // has returned.
  QNetworkAccessManager client;

  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(runTask(checkSharedAudioLink(server.url(QStringLiteral("/late")), &client, 100ms, loopback)),
            SharedAudioLinkStatus::unavailable);
  // The answer takes 400 ms and the limit is 100 ms; ending sooner than the answer shows that the
  // limit ended the check.
  EXPECT_LT(clock.elapsed(), 400);
  pumpFor(500ms);  // the late answer arrives at an ended check
  // Still one request: running out of time doesn't start a second try.
  EXPECT_EQ(server.requestCount(QStringLiteral("/late")), 1);
}

TEST_F(SharedAudioCheckTest, NoRequestForWhatIsNoWebLink) {
  EXPECT_EQ(runTask(checkSharedAudioLink(QStringLiteral("/home/me/song.mp3"))), SharedAudioLinkStatus::unavailable);
  EXPECT_EQ(runTask(checkSharedAudioLink(QStringLiteral("ftp://127.0.0.1:%1/a.mp3").arg(server.port()))),
            SharedAudioLinkStatus::unavailable);
  // Connections are counted, not requests: an FTP attempt on this port would connect without ever
  // sending a readable HTTP request.
  EXPECT_EQ(server.connectionCount(), 0);
}

}  // namespace
