#pragma once

// The chart field's suggestion popup: the list of suggestions with its
// footer, the help box for a chord or a directive with its link to the
// ChordPro format's reference, both on raised surfaces, placed next to the
// caret by computeIntellisensePlacement. It is an entry of the window's
// overlay at the pop-up level, so it is drawn above everything and never
// clipped; it takes no focus, so clicks leave the field's focus and
// selection alone. ChordProIntellisense decides what it shows; the popup
// draws it and reports clicks and hovering.
//
// Thread: the UI thread.

#include "screens/editor/intellisense_entry.h"
#include "screens/editor/intellisense_placement.h"

#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace qv {

// The ChordPro format's reference pages.
inline constexpr char kChordProChordsPage[] = "https://www.chordpro.org/chordpro/chordpro-chords/";
inline constexpr char kChordProDirectivesPage[] = "https://www.chordpro.org/chordpro/chordpro-directives/";
inline constexpr char kChordProSiteName[] = "chordpro.org";

// A small link to one of the reference pages: the site's name and "↗",
// underlined under the pointer; a click opens the page in the browser.
class ChordProReferenceLink final : public QLabel {
  Q_OBJECT
 public:
  explicit ChordProReferenceLink(QString address, QWidget* parent = nullptr);
  const QString& address() const { return address_; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void underline(bool on);
  QString address_;
};

// The suggestion rows, 20 high, eight visible, scrolled by whole jumps,
// above the footer "Tab or Enter to accept · Esc to dismiss". Only the
// visible rows are widgets.
class SuggestionList final : public QWidget {
  Q_OBJECT
 public:
  explicit SuggestionList(QWidget* parent = nullptr);

  void setEntries(const QList<IntellisenseEntry>& entries, int highlighted);
  void setScrollOffset(int offset);
  int scrollOffset() const { return scrollOffset_; }
  int maxScrollOffset() const;
  int visibleHeight() const;
  // Scrolls so that the highlighted row shows.
  void revealHighlighted();
  // The texts of the row widgets shown, top first.
  QStringList shownLabels() const;

  std::function<void(int)> onAccept;
  std::function<void(int)> onHighlight;

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  class Row;
  void placeRows();

  QList<IntellisenseEntry> entries_;
  int highlighted_ = 0;
  int scrollOffset_ = 0;
  QWidget* viewport_;
  std::vector<Row*> rows_;
};

// The help for one entry, with an optional hint ("Esc to dismiss") and
// the reference link.
class HelpBox final : public QWidget {
  Q_OBJECT
 public:
  explicit HelpBox(QWidget* parent = nullptr);
  void setEntry(const IntellisenseEntry& entry, const std::optional<QString>& hint);
  // The lines shown, top first (the link's text last).
  QStringList lines() const;
  ChordProReferenceLink* link() const { return link_; }

 private:
  QString shownKey_;
  ChordProReferenceLink* link_ = nullptr;
};

struct IntellisensePopupState {
  QList<IntellisenseEntry> entries;
  int highlighted = 0;
  bool listOpen = false;
  // The entry the help box explains alone.
  std::optional<IntellisenseEntry> helpEntry;
  std::optional<QRectF> caret;  // in the field's coordinates
};

class IntellisensePopup final : public QWidget {
  Q_OBJECT
 public:
  // Above `field`'s window; `bottomInset` gives the room an on-screen
  // keyboard takes.
  IntellisensePopup(QWidget* field, std::function<int()> bottomInset);
  ~IntellisensePopup() override;

  // Shows the state, or hides when there is nothing to show.
  void present(const IntellisensePopupState& state);
  void dismiss();

  SuggestionList* list() const { return list_; }
  HelpBox* helpBox() const { return help_; }
  const std::optional<IntellisensePlacement>& placement() const { return placement_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void attach();
  QRectF bounds() const;

  QPointer<QWidget> field_;
  std::function<int()> bottomInset_;
  QWidget* listSurface_;
  QWidget* helpSurface_;
  SuggestionList* list_;
  HelpBox* help_;
  std::optional<IntellisensePlacement> placement_;
  // The surfaces with their shadows, drawn again only when their places,
  // colours or the pixel ratio change (a keystroke repaints the popup).
  struct SurfacesLook {
    QSize size;
    qreal ratio = 0;
    QRgb shadow = 0, fill = 0, edge = 0;
    QRect list, help;
    bool operator==(const SurfacesLook&) const = default;
  };
  QPixmap surfaces_;
  SurfacesLook surfacesLook_;
};

}  // namespace qv
