/*
 * Gives views the local audio player and the Spotify and YouTube metadata services through scopes
 * above them. A metadata scope builds its service on first use and keeps it, so the views below
 * share one; without a scope, resolve returns a new service to each caller. The of and resolve
 * lookups also make the view a dependant, which maybeOf does not.
 */
#include "ui/players/player_scopes.h"

#include "core/errors.h"
#include "reference/metadata/oembed_spotify_metadata_service.h"
#include "reference/metadata/oembed_youtube_metadata_service.h"

#include <QGuiApplication>

namespace qv {
AudioPlayerScope::AudioPlayerScope(QWidget* host, LocalAudioPlayerController& player) : Scope(host), player_(player) {}

LocalAudioPlayerController& AudioPlayerScope::of(QWidget* view) {
  AudioPlayerScope* scope = scopeOf<AudioPlayerScope>(view);
  if (!scope) throw StateError(QStringLiteral("No audio player scope above the view"));
  dependOn(view, &scope->player_, &ReferencePlayerController::changed);
  return scope->player_;
}

LocalAudioPlayerController* AudioPlayerScope::maybeOf(const QWidget* view) {
  AudioPlayerScope* scope = scopeOf<AudioPlayerScope>(view);
  return scope ? &scope->player_ : nullptr;
}

// The factory holds the cache by reference and runs later, so the cache must outlive the scope.
SpotifyMetadataScope::SpotifyMetadataScope(QWidget* host, const OEmbedCacheRepository& cache)
    : SpotifyMetadataScope(host, [&cache] { return std::make_shared<OEmbedSpotifyMetadataService>(cache); }) {}

SpotifyMetadataScope::SpotifyMetadataScope(QWidget* host, Factory make) : Scope(host), make_(std::move(make)) {
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // Until a service has been asked for there is nothing to sweep, and activation does not build
    // one.
    if (state == Qt::ApplicationActive && service_) service_->sweep();
  });
}

SpotifyMetadataScope::~SpotifyMetadataScope() {
  if (service_) service_->dispose();
}

SpotifyMetadataService& SpotifyMetadataScope::service() {
  if (!service_) service_ = make_();
  return *service_;
}

std::shared_ptr<SpotifyMetadataService> SpotifyMetadataScope::resolve(QWidget* view,
                                                                      const OEmbedCacheRepository& cache) {
  SpotifyMetadataScope* scope = scopeOf<SpotifyMetadataScope>(view);
  if (!scope) return std::make_shared<OEmbedSpotifyMetadataService>(cache);
  // Called for its effect: on a first request service_ is still null, and the return below would
  // pass that on.
  scope->service();
  dependOn(view, scope, &SpotifyMetadataScope::serviceChanged);
  return scope->service_;
}

YoutubeMetadataScope::YoutubeMetadataScope(QWidget* host, Factory make) : Scope(host), make_(std::move(make)) {
  // An empty factory gets the oEmbed default here, because service() calls make_ without checking
  // it.
  if (!make_) make_ = [] { return std::make_shared<OEmbedYoutubeMetadataService>(); };
}

YoutubeMetadataService& YoutubeMetadataScope::service() {
  if (!service_) service_ = make_();
  return *service_;
}

std::shared_ptr<YoutubeMetadataService> YoutubeMetadataScope::resolve(QWidget* view) {
  YoutubeMetadataScope* scope = scopeOf<YoutubeMetadataScope>(view);
  if (!scope) return std::make_shared<OEmbedYoutubeMetadataService>();
  scope->service();
  dependOn(view, scope, &YoutubeMetadataScope::serviceChanged);
  return scope->service_;
}

SpotifyMetadataResolver::SpotifyMetadataResolver(std::function<const OEmbedCacheRepository&()> cache)
    : cache_(std::move(cache)) {}

void SpotifyMetadataResolver::dependenciesChanged(QWidget* view) {
  // The first call settles the service; later ones skip both the lookup and cache_().
  if (!service_) service_ = SpotifyMetadataScope::resolve(view, cache_());
}

}  // namespace qv
