#pragma once

// The rows of the library's lists: `ArtListRow`, a card with the title and
// its fitted details on the first line and the subtitle and tags on the
// second (a plain row without meta parts), and `CompactArtRow`, one 30-px
// line with the title, an inline subtitle, the tags and the details, each
// fitted to the width. Both sit in the row frame (LibraryRowHighlight) and
// offer a tap to the list's selection first.
//
// Thread: the UI thread.

#include "ui/library/row_details.h"

#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace qv {

class LibraryRowHighlight;
class OrderedRowTags;

struct ArtListRowInputs {
  std::optional<ArtListRowMetaParts> meta{};
  std::optional<std::vector<RowDetailSegment>> details{};
  QWidget* reorderHandle = nullptr;
  bool handleStrip = false;
  QWidget* art = nullptr;
  qreal artSize = 64;
  QString title;
  QWidget* titleTrailing = nullptr;
  std::optional<QString> subtitle{};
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
  QWidget* subtitleView() const;
  OrderedRowTags* tags() const { return tags_; }
  const RowDetailsLayout& detailsLayout() const { return layout_; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeLines();

  ArtListRowInputs inputs_;
  LibraryRowHighlight* frame_;
  QWidget* body_;
  QWidget* text_ = nullptr;
  QWidget* title_ = nullptr;
  QWidget* subtitle_ = nullptr;
  QWidget* details_ = nullptr;
  OrderedRowTags* tags_ = nullptr;
  RowDetailsLayout layout_;
};

struct CompactArtRowInputs {
  QWidget* art = nullptr;
  QWidget* reorderHandle = nullptr;
  QString title;
  std::optional<QString> subtitle{};
  // The fitted meta line; without it the title line stands alone.
  std::optional<ArtListRowMetaParts> parts{};
  std::optional<std::vector<RowDetailSegment>> details{};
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
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeLine();

  CompactArtRowInputs inputs_;
  LibraryRowHighlight* frame_;
  QWidget* body_;
  QWidget* line_;
  QWidget* title_ = nullptr;
  QWidget* details_ = nullptr;
  OrderedRowTags* tags_ = nullptr;
  bool subtitleShown_ = false;
};

}  // namespace qv
