/*
 * Shows a band's logo, or a fallback, in a square widget of fixed size. Each lookup drops the
 * current logo, shows the fallback at once and, when the band should have a logo, starts a
 * coroutine that resolves the file, decodes it through the image cache and swaps the picture in.
 * The lookup counter ties a coroutine to the lookup that started it, so a late result for an
 * earlier band or revision is dropped.
 */
#include "ui/artwork/band_artwork.h"

#include "band/band_logo_resolver.h"
#include "core/background_task.h"
#include "core/listen_while_alive.h"
#include "ui/artwork/generated_art.h"
#include "ui/artwork/image_pipeline.h"
#include "ui/artwork/song_artwork.h"
#include "ui/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace qv {
namespace {

// A logo file as stored: decoded at its own size.
class LogoFile final : public ImageSource {
 public:
  explicit LogoFile(QString path) : path_(std::move(path)) {}
  QString key() const override { return QStringLiteral("logo|") + path_; }
  QCoro::Task<DecodedCover> load(ImageDecoder decode) const override { return loadImageFile(path_, std::move(decode)); }

 private:
  QString path_;
};

// Has to match the keys the resolver reports in fetched(), or a downloaded logo never triggers a
// new lookup. A missing revision counts as 0, so id "b7" without one gives "b7-0".
QString revisionKey(const Band& band) { return band.id + u'-' + QString::number(band.logoRev.value_or(0)); }

}  // namespace

BandArtwork::BandArtwork(Band band, qreal size, qreal cornerRadius, bool hideWhenMissing, QMargins padding,
                         QWidget* placeholder, QWidget* parent)
    : QWidget(parent),
      band_(std::move(band)),
      size_(size),
      radius_(cornerRadius),
      hideWhenMissing_(hideWhenMissing),
      padding_(padding),
      placeholder_(placeholder) {
  if (placeholder_) placeholder_->setParent(this);
  listenWhileAlive<QString>(this, bandLogoResolver().fetched(), [this](const QString& key) {
    if (key == revisionKey(band_)) lookUp();
  });
  lookUp();
}

void BandArtwork::setBand(Band band) {
  // Compared before the move below overwrites band_. A change of name alone starts no lookup but
  // still repaints, because the generated cover is painted from the name.
  const bool same = band.id == band_.id && band.logoRev == band_.logoRev && band.localLogoRev == band_.localLogoRev;
  band_ = std::move(band);
  if (!same) lookUp();
  update();
}

bool BandArtwork::wantsLogo() const {
  // A local revision of -1 wins over any logoRev: logoRev 3 with localLogoRev -1 wants no logo.
  return band_.localLogoRev != -1 && (band_.logoRev.value_or(0) > 0 || band_.localLogoRev > 0);
}

QSize BandArtwork::sizeHint() const {
  if (!logo_ && hideWhenMissing_) return QSize(0, 0);
  const int side = static_cast<int>(std::lround(size_));
  return QSize(side, side);
}

void BandArtwork::lookUp() {
  // Raising the counter first makes every lookup still awaiting a file or picture stale.
  const int lookup = ++lookups_;
  logo_.reset();
  applyFallback();
  if (wantsLogo()) runDetached(this, QStringLiteral("Band logo"), awaitLogo(lookup));
}

QCoro::Task<> BandArtwork::awaitLogo(int lookup) {
  const StillThere guard(this);
  auto resolving = bandLogoResolver().resolve(band_);
  const std::optional<QString> file = co_await resolving;
  // The guard is tested before lookups_, since the widget and its members may be gone after the
  // await. The same check follows the second await.
  if (!guard || lookup != lookups_ || !file) co_return;
  auto loading = ImageCache::instance().pictureOrNone(std::make_shared<LogoFile>(*file));
  std::optional<QImage> image = co_await loading;
  if (!guard || lookup != lookups_ || !image) co_return;
  logo_ = std::move(image);
  applyFallback();
}

// Shows the placeholder only while it is the fallback, and takes the
// fallback's size.
void BandArtwork::applyFallback() {
  const bool fallback = !logo_;
  if (placeholder_) {
    placeholder_->setGeometry(rect().marginsRemoved(padding_));
    placeholder_->setVisible(fallback && !hideWhenMissing_);
  }
  const QSize hint = sizeHint();
  // With no logo and hideWhenMissing_ this shrinks the widget to zero; once a logo arrives, the
  // same call gives it its full size.
  setFixedSize(hint);
  updateGeometry();
  update();
}

void BandArtwork::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (placeholder_) placeholder_->setGeometry(rect().marginsRemoved(padding_));
}

void BandArtwork::paintEvent(QPaintEvent*) {
  if (width() == 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF inner = QRectF(rect()).marginsRemoved(QMarginsF(padding_));
  if (logo_) {
    QPainterPath clip;
    clip.addRoundedRect(inner, radius_, radius_);
    painter.setClipPath(clip);
    paintArtworkImage(painter, inner, *logo_, true);
  } else if (!placeholder_ && !hideWhenMissing_) {
    GeneratedArt::paint(painter, inner, band_.name, themeForPainting(this).scheme);
  }
}

}  // namespace qv
