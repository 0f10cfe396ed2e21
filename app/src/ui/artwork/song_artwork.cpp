/*
 * Shows the best cover a song has: its stored art, else the first network thumbnail that loads,
 * else generated art. rebuild starts this choice afresh, and the coroutines it launches bring in
 * pictures, link metadata or the art folder later. Two counters keep late answers out: build_
 * changes with each rebuild, chain_ with each new run of candidates or switch to stored art, and a
 * coroutine whose number is out of date ends without touching the view. paintEvent only looks at
 * picture_ and draws generated art when it is empty.
 */
#include "ui/artwork/song_artwork.h"

#include "art/song_art_store.h"
#include "core/background_task.h"
#include "core/listen_while_alive.h"
#include "reference/reference_links.h"
#include "reference/spotify_metadata_service.h"
#include "ui/artwork/cover_resize_image.h"
#include "ui/artwork/disk_cached_network_image.h"
#include "ui/artwork/generated_art.h"
#include "ui/foundation/cached_pixmap.h"
#include "ui/foundation/scope.h"
#include "ui/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>

namespace qv {

SongArtScope::SongArtScope(QWidget* host, SongArtService& service) : Scope(host), service_(service) {}

SongArtService* SongArtScope::of(QWidget* view) {
  SongArtScope* scope = scopeOf<SongArtScope>(view);
  // Null when no scope stands above the view, which rebuild treats as having no stored art.
  return scope ? &scope->service() : nullptr;
}

VersionedFileImage::VersionedFileImage(QString path, SongArtVersion version)
    : path_(std::move(path)), version_(std::move(version)) {}

QString VersionedFileImage::key() const {
  // The size and time are part of the key, so a file replaced at the same path is a new picture to
  // the cache. A file of 5120 bytes gives, for example, "file|/a/7.jpg|5120|1000".
  return QStringLiteral("file|%1|%2|%3").arg(path_).arg(version_.byteSize).arg(version_.updatedAt.toMSecsSinceEpoch());
}

QCoro::Task<DecodedCover> VersionedFileImage::load(ImageDecoder decode) const {
  return loadImageFile(path_, std::move(decode));
}

QStringList songArtworkCandidates(const std::optional<QString>& spotifyThumbnailUrl,
                                  const std::optional<QString>& youtubeLink, qreal devicePixelRatio, qreal size) {
  // Measured in device pixels: a size of 48 at ratio 2 is 96 and keeps to the plain thumbnails,
  // while 56 at ratio 2 is 112 and asks for the larger ones first.
  const bool hiRes = size * devicePixelRatio > 100;
  QStringList out;
  auto add = [&out](const std::optional<QString>& url) {
    // A URL that is listed already is skipped, so one that failed is not tried again further down
    // the list.
    if (url && !out.contains(*url)) out << *url;
  };
  if (spotifyThumbnailUrl) {
    if (hiRes) add(spotifyHiResThumbnailUrl(*spotifyThumbnailUrl));
    add(spotifyThumbnailUrl);
  }
  if (youtubeLink) {
    if (hiRes) add(youtubeThumbnailUrl(*youtubeLink, true));
    add(youtubeThumbnailUrl(*youtubeLink));
  }
  return out;
}

void paintArtworkImage(QPainter& painter, const QRectF& box, const QImage& image, bool contain) {
  // Also keeps zero out of the divisions below.
  if (image.isNull() || box.isEmpty()) return;
  const QSizeF picture = image.size();
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (contain) {
    // The smaller ratio fits the whole picture: 200 x 100 in a 50 x 50 box is scaled by 0.25 to 50
    // x 25, leaving 12.5 free above and below.
    const qreal scale = std::min(box.width() / picture.width(), box.height() / picture.height());
    const QSizeF shown = picture * scale;
    const QRectF target(box.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
    painter.drawImage(target, image);
  } else {
    // The larger ratio fills the box and crops the rest: 200 x 100 in a 50 x 50 box is scaled by
    // 0.5, so the middle 100 x 100 is taken, starting at x = 50.
    const qreal scale = std::max(box.width() / picture.width(), box.height() / picture.height());
    const QSizeF taken(box.width() / scale, box.height() / scale);
    const QRectF source(QPointF((picture.width() - taken.width()) / 2, (picture.height() - taken.height()) / 2), taken);
    painter.drawImage(box, image, source);
  }
  painter.restore();
}

SongArtwork::SongArtwork(SongSummary song, SpotifyMetadataService* metadata, qreal size, qreal cornerRadius,
                         bool keepStoredArtOut, QWidget* parent)
    : QWidget(parent),
      song_(std::move(song)),
      metadata_(metadata),
      size_(size),
      radius_(cornerRadius),
      keepStoredOut_(keepStoredArtOut) {
  const int side = static_cast<int>(std::lround(size_));
  setFixedSize(side, side);
  subscribe();
  // A tile is often built apart and placed into the window later: the
  // artwork service is found only once an ancestor joins the tree.
  onScopeChainChange(this, [this] { rebuild(); });
  rebuild();
}

void SongArtwork::setSong(SongSummary song) {
  // A remembered URL lets the old picture stay during a load, which must not happen across songs.
  // Both comparisons need the old song_, so they come before it is replaced.
  if (song.id != song_.id) lastShownUrl_.reset();
  if (song.spotifyUrl != song_.spotifyUrl) resolved_.reset();
  song_ = std::move(song);
  rebuild();
}

void SongArtwork::setMetadataService(SpotifyMetadataService* metadata) {
  if (metadata == metadata_) return;
  metadata_ = metadata;
  // The remembered thumbnail was the answer of the old service, so the new one starts without it.
  resolved_.reset();
  subscribe();
  rebuild();
}

QSize SongArtwork::sizeHint() const {
  const int side = static_cast<int>(std::lround(size_));
  return QSize(side, side);
}

void SongArtwork::subscribe() {
  // The listener lives on this object, so deleting it ends the old subscription before another
  // begins.
  delete subscription_;
  subscription_ = nullptr;
  if (!metadata_) return;
  subscription_ = new QObject(this);
  listenWhileAlive<QSet<QString>>(subscription_, metadata_->resolvedUrls(), [this](const QSet<QString>& resolved) {
    // The resolved set is compared with the lookup form of the link, not with the link as the song
    // holds it. A link without such a form never matches.
    const std::optional<QString> lookup = spotifyOEmbedLookupUrl(song_.spotifyUrl.value_or(QString()));
    if (lookup && resolved.contains(*lookup)) rebuild();
  });
}

void SongArtwork::rebuild() {
  // Taking a new number first makes the waits started by earlier rebuilds lapse.
  const int build = ++build_;
  ++rebuilds_;
  // With stored art kept out there is no service, so the view neither watches for versions nor
  // waits for the folder.
  SongArtService* service = keepStoredOut_ ? nullptr : SongArtScope::of(this);
  if (service) {
    SongArtVersionNotifier& notifier = service->versionFor(song_.id);
    // Connected only when the notifier is a different one; connecting again at each rebuild would
    // make one change rebuild the view several times.
    if (watchedVersion_ != &notifier) {
      if (watchedVersion_) disconnect(watchedVersion_, nullptr, this, nullptr);
      watchedVersion_ = &notifier;
      connect(&notifier, &SongArtVersionNotifier::changed, this, &SongArtwork::rebuild);
      // Clears the pointer so that a later rebuild does not disconnect from a notifier that is
      // gone.
      connect(&notifier, &QObject::destroyed, this, [this] { watchedVersion_ = nullptr; });
    }
    if (const std::optional<SongArtVersion>& version = notifier.value()) {
      // A file that is found ends the rebuild here, so no thumbnail or metadata is asked for
      // unless the file fails to load.
      if (const std::optional<QString> file = service->store().cachedFileFor(song_.id)) {
        showStored(coverResizeImage(std::make_shared<VersionedFileImage>(*file, *version), size_, devicePixelRatioF()));
        return;
      }
      // Only a folder still unknown is worth waiting for: once known, no
      // answer here means the id has no file, and waiting again would
      // come straight back.
      if (!SongArtStore::folderKnown()) {
        // The wait runs beside the network chain below, so the view has something to show
        // meanwhile.
        runDetached(this, QStringLiteral("Artwork folder wait"), awaitDirectory(build));
      }
    }
  }
  showNetworkChain(build);
}

// With the thumbnail the service gave last for this link (none at first)
// until it answers again, then with its answer.
void SongArtwork::showNetworkChain(int build) {
  showNetwork(resolved_ ? resolved_->thumbnail : std::nullopt);
  // Shows what is known before asking; a missing or blank link is not looked up at all.
  if (metadata_ && song_.spotifyUrl && !song_.spotifyUrl->trimmed().isEmpty())
    runDetached(this, QStringLiteral("Spotify artwork lookup"), awaitMetadata(*song_.spotifyUrl, build));
}

void SongArtwork::showStored(std::shared_ptr<const ImageSource> source) {
  // Stored art wins: a network candidate still loading (started while the
  // folder was unknown) must not replace it when it lands.
  ++chain_;
  // A picture already in the cache is shown in the same turn, without a coroutine.
  if (std::optional<QImage> ready = ImageCache::instance().cached(source->key())) {
    picture_ = std::move(ready);
    showing_ = Showing::stored;
    update();
    return;
  }
  // The previous picture stays until the new one is decoded.
  runDetached(this, QStringLiteral("Stored artwork"), awaitStored(std::move(source), build_));
}

void SongArtwork::showNetwork(const std::optional<QString>& thumbnail) {
  tryCandidates(songArtworkCandidates(thumbnail, song_.youtubeUrl, devicePixelRatioF(), size_));
}

void SongArtwork::tryCandidates(QStringList candidates) {
  // Each call takes a new number, which ends the previous run. With candidates A and B, a failed A
  // comes back here with only B, and a failed B with an empty list, which ends in the generated
  // cover.
  const int chain = ++chain_;
  if (candidates.isEmpty()) {
    showGenerated();
    return;
  }
  const QString url = candidates.first();
  const auto source = coverResizeImage(std::make_shared<DiskCachedNetworkImage>(url), size_, devicePixelRatioF());
  if (std::optional<QImage> ready = ImageCache::instance().cached(source->key())) {
    picture_ = std::move(ready);
    showing_ = Showing::network;
    lastShownUrl_ = url;
    update();
    return;
  }
  // The generated cover stands in, unless this thumbnail was the last one
  // shown: then its previous picture stays.
  if (lastShownUrl_ != url) showGenerated();
  runDetached(this, QStringLiteral("Network artwork"), awaitCandidate(std::move(candidates), chain));
}

void SongArtwork::showGenerated() {
  picture_.reset();
  showing_ = Showing::generated;
  update();
}

QCoro::Task<> SongArtwork::awaitStored(std::shared_ptr<const ImageSource> source, int build) {
  // Made before the first wait, because the view may be destroyed during it.
  const StillThere guard(this);
  auto loading = ImageCache::instance().pictureOrNone(std::move(source));
  const std::optional<QImage> image = co_await loading;
  // The guard is tested first, since reading build_ needs a view that still exists.
  if (!guard || build != build_) co_return;
  if (!image) {
    // A stored file that cannot be loaded falls back to the network under the same build number,
    // so a later rebuild still overrides it.
    showNetworkChain(build);
    co_return;
  }
  picture_ = image;
  showing_ = Showing::stored;
  update();
}

QCoro::Task<> SongArtwork::awaitMetadata(QString link, int build) {
  const StillThere guard(this);
  SpotifyMetadataService* metadata = metadata_;
  auto resolving = metadata->resolve(link);
  const std::optional<SpotifyOEmbedMetadata> found = co_await resolving;
  // The service is compared as well as the build, so an answer from a replaced service is dropped.
  if (!guard || build != build_ || metadata != metadata_) co_return;
  const std::optional<QString> thumbnail = found ? found->thumbnailUrl : std::nullopt;
  // resolved_ is empty until the first answer, and holds an empty thumbnail when the answer had
  // none. The first answer therefore counts as a change, while a repeated one leaves the running
  // candidates alone.
  const bool changed = !resolved_ || resolved_->thumbnail != thumbnail;
  resolved_ = Resolved{thumbnail};
  if (changed) showNetwork(thumbnail);
}

QCoro::Task<> SongArtwork::awaitCandidate(QStringList candidates, int chain) {
  const StillThere guard(this);
  const QString url = candidates.first();
  const auto source = coverResizeImage(std::make_shared<DiskCachedNetworkImage>(url), size_, devicePixelRatioF());
  auto loading = ImageCache::instance().pictureOrNone(source);
  const std::optional<QImage> image = co_await loading;
  // Checked against the chain rather than the build, because a metadata answer can start new
  // candidates within the same build. A rebuild ends this wait too, since both of its paths raise
  // chain_.
  if (!guard || chain != chain_) co_return;
  if (!image) {
    // Only the failed candidate is dropped, so the next in line is tried under a new chain number.
    candidates.removeFirst();
    tryCandidates(std::move(candidates));
    co_return;
  }
  picture_ = image;
  showing_ = Showing::network;
  lastShownUrl_ = url;
  update();
}

QCoro::Task<> SongArtwork::awaitDirectory(int build) {
  const StillThere guard(this);
  auto knowing = SongArtStore::knowFolder();
  const bool known = co_await knowing;
  // This rebuild finds the folder known and so does not wait again; it shows the stored file or
  // runs the network chain anew. If another rebuild came first, that one has already taken over.
  if (guard && known && build == build_) rebuild();
}

namespace {

// What `paint` draws into a box of `size`, clipped to its rounded corners,
// kept in the pixmap cache under `key` with the size, corner and ratio: a
// list repaints dozens of artworks at every frame.
QPixmap roundedArtPixmap(const QString& key, qreal size, qreal radius, qreal ratio,
                         const std::function<void(QPainter&, const QRectF&)>& paint) {
  // The radius joins the key here because only the size and the ratio are passed on separately.
  return cachedPaintedPixmap(QStringLiteral("%1|%2").arg(key).arg(radius), QSizeF(size, size), ratio,
                             [&](QPainter& painter) {
                               const QRectF box(0, 0, size, size);
                               QPainterPath clip;
                               clip.addRoundedRect(box, radius, radius);
                               painter.setClipPath(clip);
                               paint(painter, box);
                             });
}

// The generated art of `seed`, per scheme: each is a gradient and a stroked
// motif.
QPixmap generatedArtPixmap(const QString& seed, qreal size, qreal radius, qreal ratio, const ColorScheme& scheme) {
  // GeneratedArt::paint reads just these two colours of the scheme. If it came to use another,
  // that one would have to join the key, or a theme change would show old pixmaps.
  const QString key =
      QStringLiteral("qv-generated-art|%1|%2|%3").arg(seed).arg(scheme.primary.rgba()).arg(scheme.secondary.rgba());
  return roundedArtPixmap(key, size, radius, ratio, [&](QPainter& painter, const QRectF& box) {
    GeneratedArt::paint(painter, box, seed, scheme);
  });
}

// A loaded picture, scaled once rather than at every frame.
QPixmap pictureArtPixmap(const QImage& picture, qreal size, qreal radius, qreal ratio) {
  // Copies of a QImage that share their data share the cacheKey, so tiles showing the same cached
  // picture at one size also share the pixmap.
  return roundedArtPixmap(QStringLiteral("qv-picture-art|%1").arg(picture.cacheKey()), size, radius, ratio,
                          [&](QPainter& painter, const QRectF& box) { paintArtworkImage(painter, box, picture); });
}

}  // namespace

void SongArtwork::paintEvent(QPaintEvent*) {
  if (size_ <= 0) return;
  QPainter painter(this);
  if (!picture_) {
    // The seed is the title, a bar and the artist, so the cover changes when either is edited, and
    // songs that agree in both look alike.
    painter.drawPixmap(QPointF(0, 0), generatedArtPixmap(song_.title + u'|' + song_.artist, size_, radius_,
                                                         devicePixelRatioF(), themeForPainting(this).scheme));
    return;
  }
  painter.drawPixmap(QPointF(0, 0), pictureArtPixmap(*picture_, size_, radius_, devicePixelRatioF()));
}

}  // namespace qv
