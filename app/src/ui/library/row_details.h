#pragma once

// The detail line of a library row (badge, key, capo, tempo, time), the
// rule that decides which details a short row keeps and how wide their
// text may be, and the list metrics rows and grids lay out with. Widths
// come from measuredMetaTextWidth, so a scroll frame measures from cache.
//
// Thread: the UI thread.

#include "ui/setlist_value_mark.h"
#include "ui/theme/text_styles.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace qv {

enum class RowDetailKind { badge, songKey, capo, tempo, time };

struct RowDetailSegment {
  RowDetailKind kind = RowDetailKind::badge;
  QString text;
  // The segment's own colour and weight over the line's style.
  std::optional<QColor> color{};
  std::optional<int> weight{};
  // With it, `text` is a setlist's value and this the song's own, shown
  // struck through before it.
  std::optional<QString> songValue{};
  QString prefix{};

  // The runs of this segment over `style`; plain text, never markup.
  std::vector<StyledRun> span(const TextStyle& style) const;
};

struct RowDetailsLayout {
  std::vector<RowDetailSegment> segments;
  qreal width = 0;
  // `width` is below the natural width of `segments`.
  bool overflowing = false;
  // The natural width of `segments` as the fit measured it; measured again
  // by build() when none.
  std::optional<qreal> natural{};

  // The detail text "library-row-details": the segments joined by " · ",
  // right-aligned on one line, scaled down (never up) when overflowing.
  QWidget* build(const TextStyle& style, QWidget* parent = nullptr) const;
};

// The width of the segments on one line, with " · " between them; 0 for
// none.
qreal rowDetailsNaturalWidth(QWidget* context, const std::vector<RowDetailSegment>& segments, const TextStyle& style);

// Keeps what fits beside a title that needs `titleReserve`: first " bpm"
// goes (unless `keepUnits`), then the times, the struck-through song values
// and the tempos; badge, key and capo stay and are scaled down instead.
// The title keeps at least min(titleReserve, available / 2, 32).
RowDetailsLayout fitRowDetails(QWidget* context, bool keepUnits, std::vector<RowDetailSegment> segments,
                               const TextStyle& style, qreal available, qreal titleReserve);
// The same for a reserve of at most `reserveCap`, asked of `titleReserve`
// only when the details do not fit beside the cap: most rows of a list fit,
// and measuring each title was a good part of building a screenful.
RowDetailsLayout fitRowDetails(QWidget* context, bool keepUnits, std::vector<RowDetailSegment> segments,
                               const TextStyle& style, qreal available, qreal reserveCap,
                               const std::function<qreal()>& titleReserve);

// A row's meta texts; each optional.
struct ArtListRowMetaParts {
  std::optional<QString> badge{};
  std::optional<QString> songKey{};
  std::optional<QString> capo{};
  std::optional<QString> tempo{};
  QStringList tags{};
  QList<int> tagColors{};

  std::vector<RowDetailSegment> details() const;
  QStringList withoutTags() const;
};

// The height of one line of the default style at `fontSize`, under the
// text scale of `context`; measured once per style and scaled size.
qreal libraryListLineHeight(QWidget* context, qreal fontSize);
qreal libraryListCardHeight(QWidget* context);
// The pitch of card rows: the card and its 4-px gap.
qreal libraryListRowHeight(QWidget* context);
// The text scale maps 1 above 1.15, or the width is below 600.
bool artListRowIsCompact(qreal textScale, qreal width);
bool artListRowIsCompact(QWidget* context, qreal width);
int artListRowTitleMaxLines(QWidget* context, qreal width);

// A compact row under 280 px shows no tags.
inline constexpr qreal kCompactRowTagsWidth = 280;
// A card's subtitle needs 32 px beside the full tag strip.
bool artListRowShowsSubtitle(bool hasSubtitle, qreal lineWidth, qreal tagStripWidth);

// What a section label shows at `width`: the count only when it fits
// beside the label, the duration only with the count.
struct SectionLabelFit {
  bool count = false;
  bool duration = false;
};
SectionLabelFit librarySectionLabelFit(qreal labelWidth, qreal countWidth, std::optional<qreal> durationWidth,
                                       qreal width);

}  // namespace qv
