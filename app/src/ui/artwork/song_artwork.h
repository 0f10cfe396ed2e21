#pragma once

#include "art/song_art_service.h"
#include "records/song.h"
#include "ui/artwork/image_pipeline.h"
#include "ui/foundation/scope.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

namespace qv {

class SpotifyMetadataService;

// Publishes the library's stored artwork to the artwork views below its
// host.
class SongArtScope : public Scope {
  Q_OBJECT
 public:
  SongArtScope(QWidget* host, SongArtService& service);
  SongArtService& service() const { return service_; }
  // The nearest scope's service, or none.
  static SongArtService* of(QWidget* view);

 private:
  SongArtService& service_;
};

// A stored artwork file at one version: a changed file at the same path is
// another picture, decoded anew.
class VersionedFileImage final : public ImageSource {
 public:
  VersionedFileImage(QString path, SongArtVersion version);
  QString key() const override;
  QCoro::Task<DecodedCover> load(ImageDecoder decode) const override;

 private:
  QString path_;
  SongArtVersion version_;
};

// The network pictures to try for a song, best first: the Spotify cover in
// high resolution (only when size × devicePixelRatio is over 100 device
// pixels) and as given, then the YouTube thumbnail likewise; duplicates keep
// their first place.
QStringList songArtworkCandidates(const std::optional<QString>& spotifyThumbnailUrl,
                                  const std::optional<QString>& youtubeLink, qreal devicePixelRatio, qreal size);

// The picture of a song, size × size clipped to a rounded rectangle: its
// stored artwork (from the nearest SongArtScope, unless kept out), else the
// network thumbnails of its links, else its generated cover. Pictures are
// decoded at the size in device pixels they are shown at. While a
// thumbnail loads the generated cover stands in, except when the view last
// showed that same thumbnail: then the previous picture stays until the new
// one is decoded. Every failure falls through to the next source silently.
//
// Thread: the UI thread.
class SongArtwork : public QWidget {
  Q_OBJECT
 public:
  enum class Showing { generated, stored, network };

  SongArtwork(SongSummary song, SpotifyMetadataService* metadata, qreal size, qreal cornerRadius,
              bool keepStoredArtOut = false, QWidget* parent = nullptr);

  // A new song; another id forgets the thumbnail shown last.
  void setSong(SongSummary song);
  // Another service (by identity) moves the subscription to it.
  void setMetadataService(SpotifyMetadataService* metadata);

  QSize sizeHint() const override;
  Showing showing() const { return showing_; }
  // The picture shown, or none while the generated cover is shown.
  const std::optional<QImage>& picture() const { return picture_; }
  // The network URL whose picture was shown last, or none.
  const std::optional<QString>& lastShownUrl() const { return lastShownUrl_; }
  // Rebuilds: how many times the sources were chosen anew.
  int rebuilds() const { return rebuilds_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  void subscribe();
  void showStored(std::shared_ptr<const ImageSource> source);
  void showNetworkChain(int build);
  void showNetwork(const std::optional<QString>& thumbnail);
  void tryCandidates(QStringList candidates);
  void showGenerated();
  QCoro::Task<> awaitStored(std::shared_ptr<const ImageSource> source, int build);
  QCoro::Task<> awaitMetadata(QString link, int build);
  QCoro::Task<> awaitCandidate(QStringList candidates, int chain);
  QCoro::Task<> awaitDirectory(int build);

  SongSummary song_;
  SpotifyMetadataService* metadata_;
  qreal size_;
  qreal radius_;
  bool keepStoredOut_;
  QObject* subscription_ = nullptr;
  const QObject* watchedVersion_ = nullptr;
  // Loads check these on return: a later build or candidate chain owns the
  // view by then.
  int build_ = 0;
  int chain_ = 0;
  int rebuilds_ = 0;
  Showing showing_ = Showing::generated;
  std::optional<QImage> picture_;
  std::optional<QString> lastShownUrl_;
  // The service's last answer for the song's link, kept while it looks the
  // link up again, so that a rebuild does not drop the thumbnail.
  struct Resolved {
    std::optional<QString> thumbnail;
  };
  std::optional<Resolved> resolved_;
};

// Paints `image` over `box`, covering it (cropped to the box's shape) or,
// with `contain`, whole inside it.
void paintArtworkImage(QPainter& painter, const QRectF& box, const QImage& image, bool contain = false);

}  // namespace qv
