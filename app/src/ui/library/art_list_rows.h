#pragma once

// The rows of the library's lists: `ArtListRow`, a card with the title and
// its fitted details on the first line and the subtitle and tags on the
// second (a plain row without meta parts), and `CompactArtRow`, one 30-px
// line with the title, an inline subtitle, the tags and the details, each
// fitted to the width. Both sit in the row frame (LibraryRowHighlight) and
// offer a tap to the list's selection first.
//
// Thread: the UI thread.

#include "ui/library/library_text_line.h"
#include "ui/library/row_details.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace qv {

class LibraryRowHighlight;
class LibraryRunsLine;
class OrderedRowTags;

struct ArtListRowInputs {
  std::optional<ArtListRowMetaParts> meta{};
  std::optional<std::vector<RowDetailSegment>> details{};
  QWidget* reorderHandle = nullptr;
  bool handleStrip = false;
  QWidget* art = nullptr;
  qreal artSize = 64;
  QString title;
  LibraryLineLook titleLook{};
  // A small view after the title (an unread dot), 6 px from it. Taken.
  QWidget* titleTrailing = nullptr;
  std::optional<QString> subtitle{};
  // Styled runs that replace `subtitle` (a lyric snippet), in the line's
  // size; plain text, never markup.
  std::optional<std::vector<StyledRun>> subtitleSpan{};
  QWidget* trailing = nullptr;
  bool highlighted = false;
  std::function<void()> onTap{};
  std::function<void(QPoint global)> onContextMenu{};
};

class ArtListRow : public QWidget {
  Q_OBJECT
 public:
  explicit ArtListRow(ArtListRowInputs inputs, QWidget* parent = nullptr);

  LibraryRowHighlight* frame() const { return frame_; }
  // What shows after the last layout, for tests: null when hidden.
  QWidget* detailsText() const { return details_; }
  OrderedRowTags* tags() const { return tags_; }
  const RowDetailsLayout& detailsLayout() const { return layout_; }
  // The title and subtitle lines are painted: where they stand after the
  // last layout, in the row's content view, and the subtitle's runs as drawn
  // (none while it is hidden; a plain subtitle is one run).
  QWidget* content() const { return body_; }
  QRect titleBox() const { return titleBox_; }
  QRect subtitleBox() const { return subtitleBox_; }
  std::vector<StyledRun> subtitleRuns() const;
  const QString& title() const { return inputs_.title; }
  const LibraryLineLook& titleLook() const { return inputs_.titleLook; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int gapBelow() const;
  void placeLines();
  void paintLines(QPainter& painter);

  ArtListRowInputs inputs_;
  LibraryRowHighlight* frame_;
  QWidget* body_;
  QRect textBox_;
  bool linesPending_ = false;
  QRect titleBox_;
  QRect subtitleBox_;
  bool subtitleShown_ = false;
  QWidget* details_ = nullptr;
  OrderedRowTags* tags_ = nullptr;
  RowDetailsLayout layout_;
};

// A compact row's meta parts as a view of its own: every detail unfitted,
// in the meta style. Given to a CompactArtRow as its meta, the row fits
// its parts to the line instead.
class CompactArtRowMeta : public QWidget {
  Q_OBJECT
 public:
  CompactArtRowMeta(ArtListRowMetaParts parts, std::optional<std::vector<RowDetailSegment>> details = std::nullopt,
                    QWidget* parent = nullptr);

  const ArtListRowMetaParts& parts() const { return parts_; }
  // `details` when given, else the parts' details.
  std::vector<RowDetailSegment> segments() const;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  ArtListRowMetaParts parts_;
  std::optional<std::vector<RowDetailSegment>> details_;
  QWidget* text_ = nullptr;
};

struct CompactArtRowInputs {
  QWidget* art = nullptr;
  QWidget* reorderHandle = nullptr;
  QString title;
  LibraryLineLook titleLook{};
  // A small view after the title (a setlist's unread mark), inline.
  QWidget* titleDot = nullptr;
  std::optional<QString> subtitle{};
  // Styled runs that replace `subtitle`; plain text, never markup.
  std::optional<std::vector<StyledRun>> subtitleSpan{};
  // The fitted meta line, as a CompactArtRowMeta holds it; without it the
  // title line stands alone, or beside `meta`.
  std::optional<ArtListRowMetaParts> parts{};
  std::optional<std::vector<RowDetailSegment>> details{};
  // A meta view: a CompactArtRowMeta (its parts are fitted to the line) or
  // any view, placed at the end after 8 px. Taken.
  QWidget* meta = nullptr;
  QWidget* trailing = nullptr;
  bool highlighted = false;
  std::function<void()> onTap{};
  std::function<void(QPoint global)> onContextMenu{};
};

class CompactArtRow : public QWidget {
  Q_OBJECT
 public:
  explicit CompactArtRow(CompactArtRowInputs inputs, QWidget* parent = nullptr);

  LibraryRowHighlight* frame() const { return frame_; }
  QWidget* detailsText() const { return details_; }
  OrderedRowTags* tags() const { return tags_; }
  bool showsSubtitle() const { return subtitleShown_; }
  // The title line: the title, its dot and the subtitle when it shows.
  LibraryRunsLine* titleLine() const { return title_; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeLine();
  bool hasSubtitle() const;
  LibraryRunsLine* titleLineFor(int weight, bool withSubtitle);

  CompactArtRowInputs inputs_;
  LibraryRowHighlight* frame_;
  QWidget* body_;
  QWidget* line_;
  LibraryRunsLine* title_ = nullptr;
  QWidget* details_ = nullptr;
  OrderedRowTags* tags_ = nullptr;
  bool subtitleShown_ = false;
};

}  // namespace qv
