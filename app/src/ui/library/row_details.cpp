/*
 * Chooses which details a library row can show beside its title, paints them, and supplies the
 * text heights and width rules that rows and grids lay out with. A fit measures the segments,
 * drops or shortens some until they fit, and records the final width; build() then turns that
 * result into a widget that paints the runs. Fitting and painting use the same measuring function,
 * so the recorded natural width matches what is drawn. Line heights are kept in one static cache
 * shared by all callers.
 */
#include "ui/library/row_details.h"

#include "ui/foundation/text_scale_scope.h"
#include "ui/metrics/static_text_cache.h"
#include "ui/tags/meta_text_width.h"
#include "ui/theme/app_theme.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace qv {

namespace {

// Both are pixels: the gap counts in the fit test and in the final limit, while kTitleKeeps caps
// what the title is sure to keep.
constexpr qreal kDetailsGap = 8;
constexpr qreal kTitleKeeps = 32;
const QString kDetailSeparator = QStringLiteral(" · ");
// The leading space belongs to the unit, so chopping it turns "120 bpm" into "120" with no
// trailing blank.
const QString kBpm = QStringLiteral(" bpm");

TextStyle segmentStyle(const RowDetailSegment& segment, const TextStyle& style) {
  TextStyle own = style;
  if (segment.color) own.color = *segment.color;
  if (segment.weight) own.weight = *segment.weight;
  return own;
}

qreal runsWidth(const MetaTextContext& context, const std::vector<StyledRun>& runs) {
  qreal width = 0;
  for (const StyledRun& run : runs)
    if (!run.text.isEmpty()) width += measuredMetaTextWidth(context, run.style, run.text, false);
  return width;
}

template <class Keep>
std::vector<RowDetailSegment> kept(const std::vector<RowDetailSegment>& segments, Keep keep) {
  std::vector<RowDetailSegment> out;
  for (const RowDetailSegment& segment : segments)
    if (keep(segment)) out.push_back(segment);
  return out;
}

// The detail text: the runs painted right-aligned on one line, scaled down
// into the width when they overflow it.
class RowDetailsText final : public QWidget {
 public:
  RowDetailsText(std::vector<StyledRun> runs, qreal natural, bool overflowing, QWidget* parent)
      : QWidget(parent), runs_(std::move(runs)), natural_(natural), overflowing_(overflowing) {
    setObjectName(QStringLiteral("library-row-details"));
    // Clicks on the details go through to the row beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  const std::vector<StyledRun>& runs() const { return runs_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // With a natural width of 200 in 150 px the scale is 0.75 and the text starts at 0; with 80 in
    // 100 px it stays 1 and starts at 20. The comparison also prevents enlarging when build() has
    // rounded the width up past the natural one.
    const qreal scale = overflowing_ && natural_ > width() ? width() / natural_ : 1.0;
    painter.translate(width() - natural_ * scale, height() / 2.0);
    painter.scale(scale, scale);
    qreal x = 0;
    const MetaTextContext measures(this);
    for (const StyledRun& run : runs_) {
      const QFont font = measures.scaler.scaled(run.style.font(this->font()));
      painter.setFont(font);
      painter.setPen(run.style.color.isValid() ? run.style.color : themeForPainting(this).scheme.onSurfaceVariant);
      const QFontMetricsF metrics(font);
      // y = 0 is the middle of the widget. With ascent 12 and descent 4 the baseline is at 4 and
      // the text covers -8 to 8; drawStaticText wants the top, hence the ascent taken off below.
      const qreal baseline = (metrics.ascent() - metrics.descent()) / 2;
      // Laid out once per text and font: a list paints its rows' details
      // again at every frame.
      painter.drawStaticText(QPointF(x, baseline - metrics.ascent()), staticTextFor(run.text, font));
      // Must be the measure the fit used: the advances then add up to natural_ and the last run
      // ends at the right edge.
      const qreal w = measuredMetaTextWidth(measures, run.style, run.text, false);
      if (run.struckOut)
        painter.drawLine(QPointF(x, baseline - metrics.xHeight() / 2),
                         QPointF(x + w, baseline - metrics.xHeight() / 2));
      x += w;
    }
  }

 private:
  std::vector<StyledRun> runs_;
  qreal natural_;
  bool overflowing_;
};

}  // namespace

std::vector<StyledRun> RowDetailSegment::span(const TextStyle& style) const {
  const TextStyle own = segmentStyle(*this, style);
  if (!songValue) return {StyledRun{prefix + text, own}};
  // The mark draws in the segment's colour, else the line's.
  const SetlistValueMark mark{text, songValue, prefix, QString()};
  return mark.span(style, own.color);
}

namespace {

// The natural width with the context taken once: a fit measures its list
// up to five times.
qreal naturalWidth(const MetaTextContext& context, const std::vector<RowDetailSegment>& segments,
                   const TextStyle& style) {
  // Needed before the separator count, as size() - 1 would wrap round for an empty list.
  if (segments.empty()) return 0;
  qreal width = 0;
  for (const RowDetailSegment& segment : segments) width += runsWidth(context, segment.span(style));
  // Separators take the line's style, not a segment's, just as build() adds them. Segments of 40,
  // 30 and 50 with a 10-px separator make 140.
  width += static_cast<qreal>(segments.size() - 1) * measuredMetaTextWidth(context, style, kDetailSeparator, false);
  return width;
}

}  // namespace

qreal rowDetailsNaturalWidth(QWidget* context, const std::vector<RowDetailSegment>& segments, const TextStyle& style) {
  return naturalWidth(MetaTextContext(context), segments, style);
}

RowDetailsLayout fitRowDetails(QWidget* context, bool keepUnits, std::vector<RowDetailSegment> segments,
                               const TextStyle& style, qreal available, qreal titleReserve) {
  const MetaTextContext measures(context);
  auto fits = [&](const std::vector<RowDetailSegment>& list) {
    // With 200 available and a reserve of 60, details up to 132 px fit; an exact match counts as
    // fitting.
    return naturalWidth(measures, list, style) + kDetailsGap + titleReserve <= available;
  };
  auto tooWide = [&](const std::vector<RowDetailSegment>& list) { return !list.empty() && !fits(list); };
  std::vector<RowDetailSegment> list = std::move(segments);
  // Each step below measures again, so the cuts stop as soon as the rest fits or nothing is left.
  if (tooWide(list) && !keepUnits) {
    for (RowDetailSegment& segment : list)
      if (segment.kind == RowDetailKind::tempo && segment.text.endsWith(kBpm)) segment.text.chop(kBpm.size());
  }
  if (tooWide(list)) list = kept(list, [](const RowDetailSegment& s) { return s.kind != RowDetailKind::time; });
  if (tooWide(list)) {
    // Only the struck-through value goes; `text` still holds the setlist's value, so the segment
    // itself stays.
    for (RowDetailSegment& segment : list) segment.songValue.reset();
  }
  if (tooWide(list)) list = kept(list, [](const RowDetailSegment& s) { return s.kind != RowDetailKind::tempo; });
  const qreal natural = naturalWidth(measures, list, style);
  // With 200 available and a reserve of 60 the title keeps 32, so the limit is 160. Details of 150
  // px then show at full size although they missed the 132-px test, with the title giving up part
  // of its reserve; details of 170 px are scaled into 160.
  const qreal titleKeeps = std::min({titleReserve, available / 2, kTitleKeeps});
  // A negative room (a tiny row) is no room at all.
  const qreal limit = std::max<qreal>(0, available - kDetailsGap - titleKeeps);
  RowDetailsLayout layout;
  layout.width = std::max<qreal>(0, std::min(natural, limit));
  layout.overflowing = layout.width < natural;
  layout.natural = natural;
  layout.segments = std::move(list);
  return layout;
}

RowDetailsLayout fitRowDetails(QWidget* context, bool keepUnits, std::vector<RowDetailSegment> segments,
                               const TextStyle& style, qreal available, qreal reserveCap,
                               const std::function<qreal()>& titleReserve) {
  const qreal natural = naturalWidth(MetaTextContext(context), segments, style);
  // With 300 available and a cap of 120, details of 150 px need 278 and titleReserve is not
  // called. At 180 px they need 308, so it is asked; an answer of 70 brings the need to 258 and
  // still nothing is dropped.
  if (natural + kDetailsGap + reserveCap > available) {
    return fitRowDetails(context, keepUnits, std::move(segments), style, available,
                         std::min(titleReserve(), reserveCap));
  }
  // Everything fits beside any reserve up to the cap: nothing is dropped or
  // scaled, whatever the title needs.
  RowDetailsLayout layout;
  layout.width = natural;
  layout.natural = natural;
  layout.segments = std::move(segments);
  return layout;
}

// `style` has to be the one the fit measured with, or the stored natural width no longer matches
// the runs. With no parent given, the caller owns the widget.
QWidget* RowDetailsLayout::build(const TextStyle& style, QWidget* parent) const {
  std::vector<StyledRun> runs;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) runs.push_back(StyledRun{kDetailSeparator, style});
    for (StyledRun& run : segments[i].span(style)) runs.push_back(std::move(run));
  }
  const qreal measured = natural ? *natural : rowDetailsNaturalWidth(parent, segments, style);
  auto* text = new RowDetailsText(std::move(runs), measured, overflowing, parent);
  // Rounded up, as a width of 99.4 cut to 99 would be too narrow for its text. The height is left
  // to the row's layout.
  text->setFixedWidth(static_cast<int>(std::ceil(width)));
  return text;
}

std::vector<RowDetailSegment> ArtListRowMetaParts::details() const {
  std::vector<RowDetailSegment> out;
  // The array order is the display order. It holds pointers into this object to save copying the
  // strings.
  const std::pair<RowDetailKind, const std::optional<QString>*> parts[] = {{RowDetailKind::badge, &badge},
                                                                           {RowDetailKind::songKey, &songKey},
                                                                           {RowDetailKind::capo, &capo},
                                                                           {RowDetailKind::tempo, &tempo}};
  for (const auto& [kind, text] : parts)
    if (*text) out.push_back(RowDetailSegment{.kind = kind, .text = **text});
  return out;
}

QStringList ArtListRowMetaParts::withoutTags() const {
  QStringList out;
  for (const std::optional<QString>* text : {&badge, &songKey, &capo, &tempo})
    if (*text) out << **text;
  return out;
}

qreal libraryListLineHeight(QWidget* context, qreal fontSize) {
  // Keyed by the family and weight of the default style and the scaled
  // size; a handful of entries in practice, never dropped. Rows ask twice
  // each as they are built, so the key is no formatted text.
  struct Key {
    QString family;
    int weight;
    qreal scaled;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const { return qHashMulti(0, key.family, key.weight, key.scaled); }
  };
  // There is no lock, so calls must stay on the UI thread. A height may depend only on the key's
  // fields; anything else that affects it has to join the key.
  static std::unordered_map<Key, qreal, KeyHash> heights;
  const QFont base = context ? context->font() : QFont();
  // A factor of 1.2 at size 14 gives 16.8, so a changed text scale gets its own entry and old ones
  // never go stale.
  const qreal scaled = textScaleOf(context).factor * fontSize;
  Key key{base.family(), base.weight(), scaled};
  if (auto found = heights.find(key); found != heights.end()) return found->second;
  QFont font = fontOfPixelSize(base, scaled);
  const qreal height = QFontMetricsF(font).height();
  heights.emplace(std::move(key), height);
  return height;
}

qreal libraryListCardHeight(QWidget* context) {
  // One line at 14, one at 12 and 10 px that don't grow with the text scale: line heights of 20
  // and 17 give a card of 47 and a row pitch of 51.
  return libraryListLineHeight(context, 14) + libraryListLineHeight(context, 12) + 10;
}

qreal libraryListRowHeight(QWidget* context) { return libraryListCardHeight(context) + 4; }

// Either condition is enough, and both limits are exclusive: 1.15 at 600 px is not compact, 1.2 at
// 900 px is.
bool artListRowIsCompact(qreal textScale, qreal width) { return textScale > 1.15 || width < 600; }

bool artListRowIsCompact(QWidget* context, qreal width) {
  return artListRowIsCompact(textScaleOf(context).factor, width);
}

int artListRowTitleMaxLines(QWidget* context, qreal width) { return artListRowIsCompact(context, width) ? 2 : 1; }

bool artListRowShowsSubtitle(bool hasSubtitle, qreal lineWidth, qreal tagStripWidth) {
  // Without tags there is no gap to pay for. A 200-px line with a 160-px strip leaves exactly 32
  // and shows the subtitle; a 161-px strip hides it.
  const qreal gap = tagStripWidth > 0 ? 8 : 0;
  return hasSubtitle && lineWidth - tagStripWidth - gap >= 32;
}

SectionLabelFit librarySectionLabelFit(qreal labelWidth, qreal countWidth, std::optional<qreal> durationWidth,
                                       qreal width) {
  SectionLabelFit fit;
  // A label of 80 and a count of 20 need 108 px; a duration of 50 raises that to 158, so a width
  // of 120 shows the count alone. The duration's width is added as given, with no further gap.
  fit.count = labelWidth + 8 + countWidth <= width;
  fit.duration = fit.count && durationWidth && labelWidth + 8 + countWidth + *durationWidth <= width;
  return fit;
}

}  // namespace qv
