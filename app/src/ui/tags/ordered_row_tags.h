#pragma once

// The tags of a list row: as many leading tags as fit show as labels
// (RowTagLabel), later coloured ones as dots of size 8, 4 px apart, until
// one does not fit; no later tag shows then. The neutral grey 9 (also a
// missing colour) draws no dot, so a grey tag after the labels is skipped.
// One view paints the whole strip: rows show dozens of tags at a time.
// Carries a TagNamesTooltip of all names.
//
// Thread: the UI thread.

#include "ui/tags/row_tag_label.h"
#include "ui/tags/tag_layout.h"
#include "ui/theme/text_styles.h"

#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

namespace qv {

class OrderedRowTags : public QWidget {
  Q_OBJECT
 public:
  // `colors` may be shorter than `names`.
  OrderedRowTags(QStringList names, QList<int> colors, qreal maxWidth, TextStyle style, QWidget* parent = nullptr);

  // The width the tags of a row take with the first `labels` as labels,
  // names measured in `style` at the text scale of `context`.
  static qreal widthFor(QWidget* context, const QStringList& names, const TextStyle& style, int labels,
                        const QList<int>& colors);
  // How many leading tags of this row show as labels.
  int namesFor();

  // Takes new tags or a new width; laid out again only when what shows
  // changes.
  void setTags(QStringList names, QList<int> colors, qreal maxWidth);
  const QStringList& names() const { return names_; }
  // What shows, as last placed.
  const RowTagsPlan& plan() const { return plan_; }
  // The plan for the current inputs, without placing it.
  RowTagsPlan planNow();

  // One shown tag as placed: a label or a dot, in this view's coordinates.
  struct Placed {
    qsizetype tag = 0;
    int color = 0;
    QRect rect;
    // Labels only.
    std::optional<RowTagLabel> label{};
    RowTagLabel::Geometry geometry{};
  };
  const std::vector<Placed>& placed() const { return placed_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  static QList<qreal> nameWidths(QWidget* context, const QStringList& names, const TextStyle& style);
  void rebuild();

  QStringList names_;
  QList<int> colors_;
  qreal maxWidth_;
  TextStyle style_;
  RowTagsPlan plan_;
  std::vector<Placed> placed_;
  QSize content_;
  bool built_ = false;
};

}  // namespace qv
