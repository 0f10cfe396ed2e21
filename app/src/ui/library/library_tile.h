#pragma once

// One artwork tile of the library grid: the square art with its overlay
// buttons and reference marks, and below it the title, the subtitle (from
// 190 px) and the tag row with the meta text (from 96 px; the meta from
// 150 px), on the card surface that the row frame gives (tint while
// highlighted or checked, focus border, select check).
//
// Thread: the UI thread.

#include "ui/setlist_value_mark.h"

#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QTimer;

namespace qv {

class LibraryRowHighlight;
class LibraryRunsLine;

struct LibraryTileInputs {
  QWidget* art = nullptr;
  qreal width = 0;
  QString title;
  QWidget* titleTrailing = nullptr;
  std::optional<QString> subtitle{};
  // Styled runs that win over `subtitle` (a lyric match); plain text.
  std::optional<std::vector<StyledRun>> subtitleSpan{};
  std::optional<QString> meta{};
  // The tag names view (TileTagNames); taken.
  QWidget* tagNames = nullptr;
  QWidget* referenceMarks = nullptr;
  std::vector<QWidget*> overlayButtons{};
  bool highlighted = false;
  std::function<void()> onTap{};
  // Opens the item's menu at a global position.
  std::function<void(QPoint global)> onMenu{};
};

class LibraryTile : public QWidget {
  Q_OBJECT
 public:
  explicit LibraryTile(LibraryTileInputs inputs, QWidget* parent = nullptr);

  const LibraryTileInputs& inputs() const { return inputs_; }
  LibraryRowHighlight* frame() const { return frame_; }
  // What shows, for tests: null when hidden.
  QLabel* subtitleLabel() const;
  // The subtitle line, plain or styled; null below 190 px.
  QWidget* subtitleView() const;
  QLabel* metaLabel() const;
  bool showsTagRow() const;
  bool showsOverlay() const;

  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  LibraryTileInputs inputs_;
  LibraryRowHighlight* frame_;
  QWidget* body_;
  QLabel* title_;
  QLabel* subtitle_ = nullptr;
  QWidget* subtitleRuns_ = nullptr;
  QLabel* meta_ = nullptr;
  QWidget* tagRow_ = nullptr;
  QWidget* overlay_ = nullptr;
  QTimer* longPress_;
  QPoint pressAt_;
  bool longPressed_ = false;
};

}  // namespace qv
