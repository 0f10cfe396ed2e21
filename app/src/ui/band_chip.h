#pragma once

// The band chip of the library header and side rail: the band's logo,
// optionally its name, and a status dot of the band's sync, on a pill 44
// high. Clicking it opens the band hub (the host gives the open action and
// wraps the chip as the coach tour's target); its tooltip names Ctrl+B.
//
// Thread: the UI thread.

#include "ui/band_chip_data.h"

#include <QAbstractButton>
#include <QColor>
#include <functional>
#include <optional>

namespace qv {

class BandArtwork;

// "<name> was deleted by its manager."
QString kBandDeletedByManagerNotice(const QString& bandName);
// That notice + " Its songs have been removed from this device."
QString kErasedSyncTooltip(const QString& bandName);

// The chip's status dot: its colour and tooltip (none: no tooltip).
struct BandChipDot {
  QColor color;
  std::optional<QString> tooltip;
  friend bool operator==(const BandChipDot&, const BandChipDot&) = default;
};

// The first rule of the dot table that applies to `data` now.
BandChipDot bandChipDot(const BandChipData& data);

namespace band_hub_pill {
// The laid-out width of `label` in the pill's name style (size 13, weight
// 600), one line, at the text scale of `context`.
qreal labelWidth(QWidget* context, const QString& label);
}  // namespace band_hub_pill

class BandChip : public QAbstractButton {
  Q_OBJECT
 public:
  BandChip(BandChipData data, bool compact, bool showName, qreal nameWidthLimit, std::function<void()> onPressed,
           QWidget* parent = nullptr);

  void setName(bool showName, qreal nameWidthLimit);
  const BandChipData& data() const { return data_; }
  bool showsName() const { return showName_ && !compact_; }
  // The name as drawn (cut to the limit), empty when hidden.
  QString shownName() const;
  // The dot as drawn now.
  BandChipDot dot() const { return bandChipDot(data_); }
  BandArtwork* artwork() const { return artwork_; }
  // The dot's own view, which carries its tooltip.
  QWidget* dotView() const { return dotView_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  void refreshDot();

  BandChipData data_;
  bool compact_;
  bool showName_;
  qreal nameWidth_;
  BandArtwork* artwork_ = nullptr;
  QWidget* dotView_ = nullptr;
};

}  // namespace qv
