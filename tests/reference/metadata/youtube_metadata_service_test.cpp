/*
 * Checks what the YouTube service remembers between calls. Links are reduced to a video's short
 * link, so different forms share one request and one answer. A non-success status is remembered
 * like a success, while a timeout or an unreadable body is not, and the next call asks again. The
 * request count is the evidence in both tests.
 */
#include "fakes/loopback_http_server.h"
#include "reference/metadata/oembed_test_support.h"
#include "reference/metadata/oembed_youtube_metadata_service.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class YoutubeMetadataServiceTest : public testing::Test {
 protected:
  std::optional<YoutubeOEmbedMetadata> resolve(const QString& link) { return runTask(service.resolve(link)); }
  void answer(LoopbackHttpServer::Route route) { server.route(QStringLiteral("/oembed"), std::move(route)); }
  int requests() const { return static_cast<int>(server.requests().size()); }

  LoopbackHttpServer server;
  // Declared after the server, whose URL its initialiser needs. The 400 ms limit is what ends a
  // stalled request.
  OEmbedYoutubeMetadataService service{YoutubeOEmbedClient(server.url(QStringLiteral("/oembed")), 400ms)};
};

TEST_F(YoutubeMetadataServiceTest, EveryFormOfOneVideoSharesOneRequestForItsShortLink) {
  answer(LoopbackHttpServer::answering(200, R"({"title":"Song","author_name":"Band - Topic"})"));
  QCoro::Task<std::optional<YoutubeOEmbedMetadata>> a = service.resolve(u"https://youtu.be/dQw4w9WgXcQ"_s);
  // Started while the first lookup is still open, so it must join that one instead of sending its
  // own.
  QCoro::Task<std::optional<YoutubeOEmbedMetadata>> b =
      service.resolve(u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_s);
  const YoutubeOEmbedMetadata want{u"Song"_s, u"Band - Topic"_s};
  EXPECT_EQ(runTask(std::move(a)), want);
  EXPECT_EQ(runTask(std::move(b)), want);
  // A third form, asked after the answer has arrived, is served from memory.
  EXPECT_EQ(resolve(u"https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ"_s), want);
  ASSERT_EQ(requests(), 1);
  EXPECT_EQ(queryValue(server.requests()[0], u"url"_s), u"https://youtu.be/dQw4w9WgXcQ"_s);
  EXPECT_EQ(queryValue(server.requests()[0], u"format"_s), u"json"_s);

  // A playlist page names no video, so it gives none without a request.
  EXPECT_EQ(resolve(u"https://www.youtube.com/playlist?list=PL1"_s), std::nullopt);
  EXPECT_EQ(requests(), 1);
}

TEST_F(YoutubeMetadataServiceTest, AFailedRequestIsAskedAgainANonSuccessAnswerNever) {
  answer(LoopbackHttpServer::stalling());
  EXPECT_EQ(resolve(u"https://youtu.be/aaaaaaaaaaa"_s), std::nullopt);
  answer(LoopbackHttpServer::answering(200, "not json"));
  EXPECT_EQ(resolve(u"https://youtu.be/aaaaaaaaaaa"_s), std::nullopt);
  answer(LoopbackHttpServer::answering(200, R"({"title":"Back"})"));
  EXPECT_EQ(resolve(u"https://youtu.be/aaaaaaaaaaa"_s), (YoutubeOEmbedMetadata{u"Back"_s, std::nullopt}));
  // Three calls made three requests: neither the timeout nor the bad body was kept as an answer.
  EXPECT_EQ(requests(), 3);

  for (int status : {401, 404}) {
    // Gives each status a link of its own, so that the first one's remembered answer cannot hide
    // the second. Ids in short links are not checked for length, so "video401" is accepted.
    const QString link = QStringLiteral("https://youtu.be/video%1").arg(status);
    answer(LoopbackHttpServer::answering(status, ""));
    EXPECT_EQ(resolve(link), std::nullopt);
    answer(LoopbackHttpServer::answering(200, R"({"title":"Found later"})"));
    // The server would now give a title, so nullopt can only be the remembered refusal.
    EXPECT_EQ(resolve(link), std::nullopt);
  }
  // 3 + 2 = 5: each status cost one request, and the second call for each link cost none.
  EXPECT_EQ(requests(), 5);
}

}  // namespace
