/*
 * Drives the storage REST client against a local fake server, with fake timers in place of real
 * waiting. Most tests script an answer or store an object, run one call through runTask, and then
 * check both the result or exception and the requests the server recorded. Together they fix how
 * failures become a code, a message and an optional HTTP status, how object names and the token
 * are sent, and what stays stored when a later step fails. The last test covers the choice of the
 * base address from the environment configuration.
 */
#include "art/storage/storage_rest_client.h"

#include "config/env_config.h"
#include "fakes/fake_cloud_storage.h"
#include "fakes/fake_timers.h"
#include "support/captured_stderr.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::FakeCloudStorage;
using namespace std::chrono_literals;

// A distinctive text, so that searching messages, request targets and stderr for it gives a clear
// answer.
const QString kToken = QStringLiteral("tok-secret-123");

// The client is built from the storage address and the timers, so it has to be declared after
// both; it is then also destroyed before them.
struct Fixture {
  FakeCloudStorage storage;
  test::FakeTimers timers;
  StorageRestClient client{storage.bucket(), StorageRestOptions{.baseUrl = storage.baseUrl()}, timers};
};

// Returns the storage exception that the task must end with. A task that succeeds marks the test
// failed and yields an empty exception, so the caller's checks can still run. Other exception
// types pass through to the test.
template <class T>
StorageRestException failureOf(QCoro::Task<T> task) {
  try {
    test::runTask(std::move(task));
  } catch (const StorageRestException& e) {
    return e;
  }
  ADD_FAILURE() << "the call did not fail";
  return StorageRestException(QString(), QString());
}

// Absence is a normal answer to a read but an error for a deletion, so a caller that deletes has
// to expect object-not-found.
TEST(StorageRestClient, MissingObject_ReadsAsNone_AndItsDeletionFailsNotFound) {
  Fixture f;
  EXPECT_EQ(test::runTask(f.client.getBytes(kToken, QStringLiteral("bands/b/art/s-1.jpg"))), std::nullopt);
  const StorageRestException e = failureOf(f.client.deleteObject(kToken, QStringLiteral("bands/b/art/s-1.jpg")));
  EXPECT_EQ(e.code(), u"object-not-found");
  EXPECT_EQ(e.statusCode(), 404);
}

TEST(StorageRestClient, FailingAnswers_MapToCodeMessageAndStatus) {
  struct Case {
    int status;
    std::optional<QByteArray> body;  // none: the service's own error body
    const char* code;
    const char* message;
  };
  // The code follows the status: 401 gives unauthenticated, 403 unauthorized, and the others here
  // unknown. The message is taken from error.message only when that is a string; an error that is
  // plain text, a numeric message or an HTML page falls back to "HTTP" and the status. A read
  // answered with 204 or 206 fails as well, although both are success statuses in HTTP.
  const Case cases[] = {
      {204, QByteArray(), "unknown", "HTTP 204"},
      {206, QByteArray(), "unknown", "HTTP 206"},
      {403, QByteArray(R"({"error": {"message": "denied"}})"), "unauthorized", "denied"},
      {403, QByteArray(R"({"error": "denied"})"), "unauthorized", "HTTP 403"},
      {500, QByteArray("<html><body>Server Error</body></html>"), "unknown", "HTTP 500"},
      {401, std::nullopt, "unauthenticated", "Unauthorized"},
      {503, QByteArray(R"({"error": {"message": 7}})"), "unknown", "HTTP 503"},
  };
  // Stays open across all cases, so the check after the loop covers what any of them printed.
  test::CapturedStderr stderrText;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Fixture f;
    f.storage.putObject(QStringLiteral("o"), "bytes");
    f.storage.script("GET", FakeCloudStorage::Script{.status = c.status, .body = c.body});
    const StorageRestException e = failureOf(f.client.getBytes(kToken, QStringLiteral("o")));
    EXPECT_EQ(e.code(), QString::fromLatin1(c.code));
    EXPECT_EQ(e.serviceMessage(), QString::fromLatin1(c.message));
    EXPECT_EQ(e.statusCode(), c.status);
    EXPECT_FALSE(e.message().contains(kToken));
  }
  EXPECT_FALSE(stderrText.text().contains(kToken));
  EXPECT_EQ(storageExceptionFor(403, R"({"error": {"message": "denied"}})").message(),
            u"StorageRestException(unauthorized: denied)");
}

TEST(StorageRestClient, ObjectNames_TravelAsOneEncodedComponent_WithTheBearerToken) {
  Fixture f;
  const QString name = QStringLiteral("users/u1/snapshots/account");
  OrderedMap<QString, QString> metadata;
  metadata.set(QStringLiteral("device"), QStringLiteral("Desk"));
  test::runTask(f.client.putBytes("snapshot", QStringLiteral("application/gzip"), kToken, name, metadata));
  EXPECT_EQ(test::runTask(f.client.getBytes(kToken, name)), QByteArray("snapshot"));
  test::runTask(f.client.deleteObject(kToken, name));

  // The slashes in the name are sent as %2F, which keeps the whole name one path component; sent
  // raw, they would split it into several.
  const QByteArray object = "/v0/b/" + f.storage.bucket().toUtf8() + "/o/users%2Fu1%2Fsnapshots%2Faccount";
  const auto& requests = f.storage.requests();
  // Three calls make four requests: an upload with metadata sends a POST for the bytes and then a
  // PATCH for the metadata.
  ASSERT_EQ(requests.size(), 4);
  EXPECT_EQ(requests[0].method, "POST");
  const QByteArray upload = requests[0].target;
  // The upload names its object in the query, where the other requests name it in the path. The
  // order of the query parameters is left open.
  EXPECT_TRUE(upload.startsWith("/v0/b/" + f.storage.bucket().toUtf8() + "/o?")) << upload.constData();
  EXPECT_TRUE(upload.contains("name=users%2Fu1%2Fsnapshots%2Faccount")) << upload.constData();
  EXPECT_TRUE(upload.contains("uploadType=media")) << upload.constData();
  EXPECT_EQ(requests[0].headers.value("content-type"), "application/gzip");
  EXPECT_EQ(requests[1].requestLine, "PATCH " + object + " HTTP/1.1");
  EXPECT_EQ(requests[1].body, R"({"metadata":{"device":"Desk"}})");
  EXPECT_EQ(requests[2].requestLine, "GET " + object + "?alt=media HTTP/1.1");
  EXPECT_EQ(requests[3].requestLine, "DELETE " + object + " HTTP/1.1");
  for (const auto& request : requests) {
    EXPECT_EQ(request.headers.value("authorization"), "Bearer " + kToken.toUtf8());
    EXPECT_FALSE(request.target.contains(kToken.toUtf8()));
  }
  EXPECT_FALSE(f.storage.has(name));
}

TEST(StorageRestClient, Metadata_EmptySendsOnlyThePost_AFailedPatchReportsItsStatusWithTheObjectStored) {
  Fixture f;
  test::runTask(f.client.putBytes("a", QStringLiteral("image/jpeg"), kToken, QStringLiteral("x/a.jpg")));
  EXPECT_EQ(f.storage.count("POST"), 1);
  EXPECT_EQ(f.storage.count("PATCH"), 0);
  ASSERT_TRUE(f.storage.object(QStringLiteral("x/a.jpg")));
  EXPECT_EQ(f.storage.object(QStringLiteral("x/a.jpg"))->contentType, "image/jpeg");

  // The POST has stored the object by the time the PATCH fails, so an exception from putBytes does
  // not mean that nothing was uploaded.
  f.storage.script("PATCH", FakeCloudStorage::Script{.status = 500});
  OrderedMap<QString, QString> metadata;
  metadata.set(QStringLiteral("k"), QStringLiteral("v"));
  const StorageRestException e =
      failureOf(f.client.putBytes("b", QStringLiteral("image/jpeg"), kToken, QStringLiteral("x/b.jpg"), metadata));
  EXPECT_EQ(e.statusCode(), 500);
  EXPECT_EQ(e.code(), u"unknown");
  ASSERT_TRUE(f.storage.object(QStringLiteral("x/b.jpg")));
  EXPECT_EQ(f.storage.object(QStringLiteral("x/b.jpg"))->bytes, "b");

  // With the POST refused, putBytes stops there and the PATCH count stays at the one made for
  // x/b.jpg.
  f.storage.script("POST", FakeCloudStorage::Script{.status = 403});
  const StorageRestException refused =
      failureOf(f.client.putBytes("c", QStringLiteral("image/jpeg"), kToken, QStringLiteral("x/c.jpg"), metadata));
  EXPECT_EQ(refused.code(), u"unauthorized");
  EXPECT_EQ(f.storage.count("PATCH"), 1);  // none after the refused POST
}

TEST(StorageRestClient, SilentServer_FailsAfterThirtySecondsWithoutProgress) {
  Fixture f;
  f.storage.putObject(QStringLiteral("o"), "bytes");
  f.storage.script("GET", FakeCloudStorage::Script{.silent = true});
  auto out = std::make_shared<std::optional<StorageRestException>>();
  auto done = std::make_shared<bool>(false);
  // The lambda captures nothing because the temporary lambda is gone after this statement, while
  // parameters live on in the coroutine frame. The shared pointers likewise keep the result and
  // the flag alive for as long as the coroutine needs them. A QCoro task starts at once, so the
  // read is under way without being awaited here.
  auto watcher = [](QCoro::Task<std::optional<QByteArray>> t, auto out, auto done) -> QCoro::Task<> {
    try {
      co_await std::move(t);
    } catch (const StorageRestException& e) {
      out->emplace(e);
    }
    *done = true;
  }(f.client.getBytes(kToken, QStringLiteral("o")), out, done);
  // The clock may move only once the request has arrived; otherwise the silence would not be that
  // of a server already asked.
  test::pumpUntil([&] { return f.storage.requests().size() == 1; });
  // Stops one millisecond short of the limit: 29'999 + 1 = 30'000. Draining the events gives a
  // timeout that fired too early the chance to show before the check.
  f.timers.advance(29'999ms);
  test::drainEvents();
  EXPECT_FALSE(*done);
  f.timers.advance(1ms);
  test::pumpUntil([&] { return *done; });
  ASSERT_TRUE(out->has_value());
  EXPECT_EQ((*out)->code(), u"network-request-failed");
  // No answer arrived, so there is no status to report.
  EXPECT_EQ((*out)->statusCode(), std::nullopt);
}

TEST(StorageRestClient, BrokenOrOversizedBodies_FailTheRead) {
  Fixture f;
  f.storage.putObject(QStringLiteral("big"), QByteArray(300'000, 'j'));
  // The connection ends after a third of the body. The part received must not be returned as if it
  // were the object.
  f.storage.script("GET", FakeCloudStorage::Script{.dropAfter = 100'000});
  const StorageRestException dropped = failureOf(f.client.getBytes(kToken, QStringLiteral("big")));
  EXPECT_EQ(dropped.code(), u"network-request-failed");
  EXPECT_EQ(dropped.statusCode(), std::nullopt);
  // The script covered one request only, so the same client now reads the full object.
  EXPECT_EQ(test::runTask(f.client.getBytes(kToken, QStringLiteral("big")))->size(), 300'000);

  StorageRestClient bounded(f.storage.bucket(),
                            StorageRestOptions{.baseUrl = f.storage.baseUrl(), .maxBodyBytes = 1000}, f.timers);
  // The body is five times the limit of 1000 bytes. This failure is reported as unknown, unlike
  // the dropped connection above.
  f.storage.script("GET", FakeCloudStorage::Script{.bodyBytes = 5000});
  const StorageRestException tooLarge = failureOf(bounded.getBytes(kToken, QStringLiteral("big")));
  EXPECT_EQ(tooLarge.code(), u"unknown");
  EXPECT_EQ(test::runTask(bounded.getBytes(kToken, QStringLiteral("missing"))), std::nullopt);
}

// A caller may let the client go as soon as it has its answer: the manager
// then takes its replies with it, and the ended exchange deletes nothing a
// second time.
TEST(StorageRestClient, AClientDroppedAsItsAnswerArrives_EndsCleanly) {
  FakeCloudStorage storage;
  test::FakeTimers timers;
  storage.putObject(QStringLiteral("o"), "bytes");
  auto client =
      std::make_unique<StorageRestClient>(storage.bucket(), StorageRestOptions{.baseUrl = storage.baseUrl()}, timers);
  const auto readThenDrop = [](std::unique_ptr<StorageRestClient> held) -> QCoro::Task<std::optional<QByteArray>> {
    QCoro::Task<std::optional<QByteArray>> reading = held->getBytes(kToken, QStringLiteral("o"));
    std::optional<QByteArray> bytes = co_await std::move(reading);
    // Destroys the client right after the read resumes this coroutine, while the task object
    // reading is still in scope.
    held.reset();
    co_return bytes;
  };
  EXPECT_EQ(test::runTask(readThenDrop(std::move(client))), QByteArray("bytes"));
}

TEST(StorageRestClient, PlainHttpToAnotherHost_IsRefused) {
  // The constructor itself refuses the address, before any call could send a token to it
  // unencrypted.
  EXPECT_THROW(
      StorageRestClient(QStringLiteral("b"), StorageRestOptions{.baseUrl = QStringLiteral("http://10.1.2.3:9199")}),
      ArgumentError);
  EXPECT_NO_THROW(
      StorageRestClient(QStringLiteral("b"), StorageRestOptions{.baseUrl = QStringLiteral("http://127.0.0.1:9199")}));
  // Without options the client uses the public HTTPS address, and "a/b" again becomes one
  // component.
  EXPECT_EQ(StorageRestClient(QStringLiteral("b")).objectUrl(QStringLiteral("a/b")),
            "https://firebasestorage.googleapis.com/v0/b/b/o/a%2Fb");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST(StorageAddress, TheEmulatorHostOverridesOnlyInDev_AndPlainHttpStaysOnLoopback) {
  EnvConfig dev;
  dev.useEmulator = true;
  dev.storageBaseUrl = QStringLiteral("http://127.0.0.1:9199");
  EXPECT_EQ(storageBaseUrlOf(dev, QString()), u"http://127.0.0.1:9199");
  // The emulator host replaces the configured address, port included: 9199 gives way to 4000. An
  // empty host, as above, keeps the configured one.
  EXPECT_EQ(storageBaseUrlOf(dev, QStringLiteral("127.0.0.1:4000")), u"http://127.0.0.1:4000");
  // The override has to pass the loopback check too.
  EXPECT_THROW(storageBaseUrlOf(dev, QStringLiteral("10.0.0.5:4000")), ArgumentError);

  EnvConfig prod;
  prod.storageBaseUrl = QString::fromLatin1(kStoragePublicBaseUrl);
  // The same override is ignored for this configuration, which does not turn the emulator on.
  EXPECT_EQ(storageBaseUrlOf(prod, QStringLiteral("127.0.0.1:4000")), QString::fromLatin1(kStoragePublicBaseUrl));
  for (const Env env : {Env::Dev, Env::Stg, Env::Prod}) {
    EXPECT_NO_THROW(storageBaseUrlOf(EnvConfig::addressesOf(env), QString())) << envName(env).toStdString();
  }
}

}  // namespace
}  // namespace qv
