#pragma once

#include "records/band.h"

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace qv {

// The picture of a band, size × size: its logo file as the band logo
// resolver finds it, whole inside the square and the padding, clipped to
// the corner radius; else the fallback: nothing (zero size) with
// `hideWhenMissing`, the caller's placeholder, or the band's generated
// cover. A band whose local logo is being removed (localLogoRev −1) shows
// the fallback. It looks again when the resolver reports a fetched logo of
// the band's current revision. Failures show the fallback silently.
//
// Thread: the UI thread.
class BandArtwork : public QWidget {
  Q_OBJECT
 public:
  BandArtwork(Band band, qreal size, qreal cornerRadius, bool hideWhenMissing = false, QMargins padding = {},
              QWidget* placeholder = nullptr, QWidget* parent = nullptr);

  // Another id or logo revision looks the logo up again.
  void setBand(Band band);
  const Band& band() const { return band_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // The logo shown, or none while the fallback is.
  const std::optional<QImage>& logo() const { return logo_; }
  // How many lookups the view started.
  int lookups() const { return lookups_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool wantsLogo() const;
  void lookUp();
  void applyFallback();
  QCoro::Task<> awaitLogo(int lookup);

  Band band_;
  qreal size_;
  qreal radius_;
  bool hideWhenMissing_;
  QMargins padding_;
  QPointer<QWidget> placeholder_;
  std::optional<QImage> logo_;
  int lookups_ = 0;
};

}  // namespace qv
