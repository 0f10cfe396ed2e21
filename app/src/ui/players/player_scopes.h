#pragma once

// The scopes that publish the reference players and the link-metadata
// services to every view. Start-up places them at the root of the view
// tree; each player lives as long as the process, each service as long as
// its scope.
//
// Thread: the UI thread.

#include "reference/audio/local_audio_player_controller.h"
#include "reference/spotify_metadata_service.h"
#include "reference/youtube_metadata_service.h"
#include "repositories/oembed_cache_repository.h"
#include "ui/foundation/scope.h"

#include <functional>
#include <memory>

namespace qv {

// Publishes the local audio player, which outlives the scope.
class AudioPlayerScope : public Scope {
  Q_OBJECT
 public:
  AudioPlayerScope(QWidget* host, LocalAudioPlayerController& player);
  LocalAudioPlayerController& player() const { return player_; }

  // The player above `view`; `view` hears each of its changes from now on.
  // Throws StateError when no scope stands above `view`.
  static LocalAudioPlayerController& of(QWidget* view);
  // The player above `view`, or null; registers nothing (for actions that
  // only call the player).
  static LocalAudioPlayerController* maybeOf(const QWidget* view);

 private:
  LocalAudioPlayerController& player_;
};

// Publishes one Spotify metadata service to its subtree, made at first use.
// While it lives, each return of the application to the active state runs
// the service's sweep; destroying the scope disposes the service.
class SpotifyMetadataScope : public Scope {
  Q_OBJECT
 public:
  using Factory = std::function<std::shared_ptr<SpotifyMetadataService>()>;

  // A scope whose service is made over `cache` (which outlives the scope).
  SpotifyMetadataScope(QWidget* host, const OEmbedCacheRepository& cache);
  // A scope whose service `make` gives.
  SpotifyMetadataScope(QWidget* host, Factory make);
  ~SpotifyMetadataScope() override;

  SpotifyMetadataService& service();

  // The service of the nearest scope above `view` (which depends on it
  // from now on), or, with no scope above, a new service over `cache`.
  static std::shared_ptr<SpotifyMetadataService> resolve(QWidget* view, const OEmbedCacheRepository& cache);

 Q_SIGNALS:
  // What dependants hear of: the provided instance changed. It is made
  // once per scope, so they are rebuilt only when their scope chain
  // changes.
  void serviceChanged();

 private:
  Factory make_;
  std::shared_ptr<SpotifyMetadataService> service_;
};

// Publishes one YouTube metadata service to its subtree, made at first use.
class YoutubeMetadataScope : public Scope {
  Q_OBJECT
 public:
  using Factory = std::function<std::shared_ptr<YoutubeMetadataService>()>;

  explicit YoutubeMetadataScope(QWidget* host, Factory make = {});
  YoutubeMetadataService& service();

  // The service of the nearest scope above `view` (which depends on it
  // from now on), or, with no scope above, a new service.
  static std::shared_ptr<YoutubeMetadataService> resolve(QWidget* view);

 Q_SIGNALS:
  // As SpotifyMetadataScope::serviceChanged.
  void serviceChanged();

 private:
  Factory make_;
  std::shared_ptr<YoutubeMetadataService> service_;
};

// Held by a screen that shows Spotify metadata: takes the service of its
// place once, at the first dependency change of the screen, and keeps it.
class SpotifyMetadataResolver {
 public:
  // `cache` gives the screen's oEmbed cache repository.
  explicit SpotifyMetadataResolver(std::function<const OEmbedCacheRepository&()> cache);

  // Call on every dependency change of `view` (shown, re-parented, a
  // ScopeChangeEvent); only the first sets the service.
  void dependenciesChanged(QWidget* view);
  // Null until the first dependenciesChanged.
  SpotifyMetadataService* spotifyMetadataService() const { return service_.get(); }

 private:
  std::function<const OEmbedCacheRepository&()> cache_;
  std::shared_ptr<SpotifyMetadataService> service_;
};

}  // namespace qv
