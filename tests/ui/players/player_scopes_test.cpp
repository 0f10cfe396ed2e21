/*
 * Checks how widgets reach a player or a metadata service through a scope attached to a widget
 * above them. Each test builds a small widget tree, looks up from inside or outside the scope, and
 * compares identities, so sharing and renewal show as equal or different pointers. The fakes keep
 * playback, settings and the cache empty, and one service logs its calls so that sweeping and
 * disposal can be followed. Outside a scope the player lookup fails, while the service lookups
 * make a new service.
 */
#include "ui/players/player_scopes.h"

#include "core/errors.h"
#include "support/counting_view.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QWidget>

using namespace qv;
using namespace qv::test;

namespace {

class NoPlayback final : public LocalAudioFacility {
 public:
  // Fails with an error and does not return null. The controller below is still constructed with
  // this facility, as nothing is played.
  std::unique_ptr<LocalAudioPlayer> createPlayer() override { throw AudioPlaybackError(QStringLiteral("none")); }
};

// Settings nobody reads here.
class NoSettings final : public SettingsRepository {
 public:
  QCoro::Task<std::optional<QString>> get(QString) const override { co_return std::nullopt; }
  QCoro::Task<> set(QString, QString) const override { co_return; }
  QCoro::Task<SettingsMap> getMany(QStringList) const override { co_return SettingsMap(); }
  QCoro::Task<> setAll(SettingsMap) const override { co_return; }
};

// Records what the scope asks of its service.
class RecordingSpotifyService final : public SpotifyMetadataService {
 public:
  // The list is held by reference and must outlive the service, which still writes "dispose" to it
  // when the scope goes.
  explicit RecordingSpotifyService(QStringList& calls) : calls_(calls) {}
  QCoro::Task<std::optional<SpotifyOEmbedMetadata>> resolve(QString) override { co_return std::nullopt; }
  void prefetch(const QStringList&) override {}
  Stream<QSet<QString>> resolvedUrls() const override { return resolved_.stream(); }
  void sweep() override { calls_ << QStringLiteral("sweep"); }
  void dispose() override { calls_ << QStringLiteral("dispose"); }

 private:
  QStringList& calls_;
  StreamController<QSet<QString>> resolved_;
};

// Unused by the services made here until they look something up.
class UnusedCache final : public OEmbedCacheRepository {
 public:
  QCoro::Task<std::optional<OEmbedCacheEntry>> getEntry(QString) const override { co_return std::nullopt; }
  QCoro::Task<> put(SpotifyOEmbedMetadata) const override { co_return; }
  QCoro::Task<> recordFailure(QString, qint64, QDateTime, bool, std::optional<QDateTime>) const override { co_return; }
};

TEST(AudioPlayerScope, OfThrowsOutsideAScopeAndInsideMakesTheViewHearThePlayer) {
  LocalAudioPlayerController player(std::make_shared<NoSettings>(), std::make_unique<NoPlayback>(), {});
  QWidget outside;
  // `of` treats a missing scope as an error; `maybeOf` is for callers that can do without one and
  // returns null.
  EXPECT_THROW(AudioPlayerScope::of(&outside), StateError);
  EXPECT_EQ(AudioPlayerScope::maybeOf(&outside), nullptr);

  QWidget root;
  new AudioPlayerScope(&root, player);
  auto* listening = new CountingView(&root);
  auto* calling = new CountingView(&root);
  // `of` also signs the view up for the player's changes, while `maybeOf` just looks. Two signals
  // therefore reach `listening` twice and `calling` not at all.
  EXPECT_EQ(&AudioPlayerScope::of(listening), &player);
  EXPECT_EQ(AudioPlayerScope::maybeOf(calling), &player);
  Q_EMIT player.changed();
  Q_EMIT player.changed();
  EXPECT_EQ(listening->heard, 2);
  EXPECT_EQ(calling->heard, 0);
}

TEST(SpotifyMetadataScope, OneServicePerScopeSweptOnActivationAndDisposedWithTheScope) {
  QStringList calls;
  int made = 0;
  // On the heap so the scope can be destroyed in the middle of the test, and declared after
  // `calls`, which it writes to while going.
  auto root = std::make_unique<QWidget>();
  new SpotifyMetadataScope(root.get(), [&] {
    ++made;
    return std::make_shared<RecordingSpotifyService>(calls);
  });
  auto* a = new QWidget(root.get());
  auto* b = new QWidget(a);
  UnusedCache cache;
  // This reference is still held when the scope is destroyed, so the "dispose" entry comes from
  // the scope itself and not from the last owner letting go.
  const std::shared_ptr<SpotifyMetadataService> first = SpotifyMetadataScope::resolve(a, cache);
  EXPECT_EQ(SpotifyMetadataScope::resolve(b, cache), first);
  EXPECT_EQ(made, 1);

  Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
  Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  // Going inactive adds nothing. Each activation sweeps, even the second one with no inactive
  // state between them.
  EXPECT_EQ(calls, (QStringList{QStringLiteral("sweep"), QStringLiteral("sweep")}));
  root.reset();
  EXPECT_EQ(calls.last(), QStringLiteral("dispose"));
  Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  // Two sweeps and one dispose make 3; an activation after the scope is gone must not add a
  // fourth.
  EXPECT_EQ(calls.size(), 3);
}

TEST(SpotifyMetadataScope, WithoutAScopeEachResolveMakesANewService) {
  QWidget alone;
  UnusedCache cache;
  const std::shared_ptr<SpotifyMetadataService> one = SpotifyMetadataScope::resolve(&alone, cache);
  ASSERT_TRUE(one);
  EXPECT_NE(SpotifyMetadataScope::resolve(&alone, cache), one);
  // No scope supplied this service, so it is not the recording fake. An address that is not
  // Spotify's gives an empty result and no error.
  EXPECT_EQ(runTask(one->resolve(QStringLiteral("https://example.com/not-spotify"))), std::nullopt);
}

TEST(SpotifyMetadataResolver, TakesTheServiceOfItsPlaceOnce) {
  QStringList calls;
  UnusedCache cache;
  QWidget first;
  new SpotifyMetadataScope(&first, [&] { return std::make_shared<RecordingSpotifyService>(calls); });
  QWidget second;
  new SpotifyMetadataScope(&second, [&] { return std::make_shared<RecordingSpotifyService>(calls); });
  auto* view = new QWidget(&first);
  // The return type is spelled out because the lambda would otherwise return a copy of the cache.
  SpotifyMetadataResolver resolver([&]() -> const OEmbedCacheRepository& { return cache; });
  // Until the first dependenciesChanged there is no service to give.
  EXPECT_EQ(resolver.spotifyMetadataService(), nullptr);
  resolver.dependenciesChanged(view);
  SpotifyMetadataService* taken = resolver.spotifyMetadataService();
  EXPECT_EQ(taken, &first.findChild<SpotifyMetadataScope*>()->service());
  view->setParent(&second);
  resolver.dependenciesChanged(view);
  // The view now sits under the other scope, but the service taken first is kept. A second
  // dependenciesChanged does not switch it.
  EXPECT_EQ(resolver.spotifyMetadataService(), taken);
}

TEST(YoutubeMetadataScope, GivesItsOneServiceOrANewOneOutside) {
  QWidget root;
  new YoutubeMetadataScope(&root);
  auto* view = new QWidget(&root);
  const std::shared_ptr<YoutubeMetadataService> inside = YoutubeMetadataScope::resolve(view);
  // The widget that carries the scope finds it too, not just the widgets below.
  EXPECT_EQ(YoutubeMetadataScope::resolve(&root), inside);
  QWidget alone;
  EXPECT_NE(YoutubeMetadataScope::resolve(&alone), inside);
  // A playlist address names no single video, and the result is empty.
  EXPECT_EQ(runTask(inside->resolve(QStringLiteral("https://www.youtube.com/playlist?list=PL1"))), std::nullopt);
}

}  // namespace
