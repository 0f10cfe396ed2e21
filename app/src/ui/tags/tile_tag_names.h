#pragma once

// The tags of a library tile: every tag's dot (TagNameDot, 4 px apart) and,
// where its share of the tile's free width holds it, its name in size 10
// on-surface-variant, cut with an ellipsis. Laid out at the larger of the
// dots' width and the tile's, anchored at the left, packed to the end when
// asked, and clipped to the tile's width. Carries a TagNamesTooltip of all
// names; without tags it is an empty area.
//
// Thread: the UI thread.

#include "ui/tags/tag_layout.h"

#include <QList>
#include <QStringList>
#include <QWidget>

namespace qv {

class BaselineRow;
struct TextStyle;

class TileTagNames : public QWidget {
  Q_OBJECT
 public:
  TileTagNames(QStringList names, QList<int> colors, bool alignEnd, QWidget* parent = nullptr);

  // The names' style (size 10), over the default text style.
  static TextStyle nameStyle();
  // The shares of `available` width, names measured at the text scale of
  // `context`.
  static TileTagsPlan planFor(QWidget* context, const QStringList& names, qreal available);

  void setTags(QStringList names, QList<int> colors, bool alignEnd);
  const QStringList& names() const { return names_; }
  // What shows at the current width.
  const TileTagsPlan& plan() const { return plan_; }
  // Null without tags.
  BaselineRow* row() const { return row_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void rebuild(bool force);
  void placeRow();

  QStringList names_;
  QList<int> colors_;
  bool alignEnd_;
  TileTagsPlan plan_;
  BaselineRow* row_ = nullptr;
  bool built_ = false;
};

}  // namespace qv
