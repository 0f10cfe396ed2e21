#pragma once

// The band chip of the library header, in its first form: the band's name
// in the pill's style (size 13, weight 600), cut to a width limit, with the
// tooltip "Band Hub - " and the name (Ctrl+B). The band hub's work adds its
// artwork and sync status.
//
// Thread: the UI thread.

#include "ui/band_chip_data.h"

#include <QAbstractButton>
#include <functional>
#include <optional>

namespace qv {

namespace band_hub_pill {
// The laid-out width of `label` in the pill's name style, one line, at the
// text scale of `context`.
qreal labelWidth(QWidget* context, const QString& label);
}  // namespace band_hub_pill

class BandChip : public QAbstractButton {
  Q_OBJECT
 public:
  BandChip(BandChipData data, bool compact, bool showName, qreal nameWidthLimit, std::function<void()> onPressed,
           QWidget* parent = nullptr);

  void setName(bool showName, qreal nameWidthLimit);
  const BandChipData& data() const { return data_; }
  bool showsName() const { return showName_; }
  // The name as drawn (cut to the limit), empty when hidden.
  QString shownName() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  BandChipData data_;
  bool compact_;
  bool showName_;
  qreal nameWidth_;
};

}  // namespace qv
