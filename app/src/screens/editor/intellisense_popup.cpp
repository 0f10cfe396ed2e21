/*
 * Shows the chart field's suggestions as two painted surfaces, a scrolling list and a help box,
 * inside one popup widget. IntellisensePopup::present() drives it: it picks the entry to explain,
 * asks for a placement, fills both children and then sizes itself around them. Hovering and
 * clicking a row only call the list's onHighlight and onAccept, so the owner decides what happens
 * and presents again. The widgets refuse focus, which leaves the keyboard with the field.
 */
#include "screens/editor/intellisense_popup.h"

#include "chords/chord_semantics.h"
#include "core/background_task.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/foundation/overlay_layer.h"
#include "ui/launch_external_url.h"
#include "ui/theme/app_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

QFont pixelFont(const QWidget* widget, int pixels, int weight = QFont::Normal) {
  QFont font = widget->font();
  font.setPixelSize(pixels);
  font.setWeight(QFont::Weight(weight));
  return font;
}

// Falls back to the plain text colour when the theme leaves the muted one unset, as an invalid
// QColor would not paint as intended.
QColor mutedOf(const AppTheme& theme) {
  return theme.scheme.onSurfaceVariant.isValid() ? theme.scheme.onSurfaceVariant : theme.scheme.onSurface;
}

QColor raisedOf(const AppTheme& theme) {
  return theme.scheme.surfaceContainerHigh.isValid() ? theme.scheme.surfaceContainerHigh : theme.scheme.surface;
}

QLabel* lineLabel(QWidget* parent, const QString& text, int pixels, const QColor& colour, int weight = QFont::Normal) {
  auto* label = new QLabel(text, parent);
  // Plain text keeps Qt from reading chart text with angle brackets or ampersands as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(pixelFont(parent, pixels, weight));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  label->setFocusPolicy(Qt::NoFocus);
  return label;
}

}  // namespace

// --- The reference link ---

ChordProReferenceLink::ChordProReferenceLink(QString address, QWidget* parent)
    : QLabel(QString::fromLatin1(kChordProSiteName) + u" ↗"_s, parent), address_(std::move(address)) {
  setTextFormat(Qt::PlainText);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setFont(pixelFont(this, 10));
  setToolTip(address_);
}

void ChordProReferenceLink::underline(bool on) {
  QFont f = font();
  f.setUnderline(on);
  setFont(f);
}

void ChordProReferenceLink::enterEvent(QEnterEvent* event) {
  underline(true);
  QLabel::enterEvent(event);
}

void ChordProReferenceLink::leaveEvent(QEvent* event) {
  underline(false);
  QLabel::leaveEvent(event);
}

void ChordProReferenceLink::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the label cancels the click, as with a button.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  // The window and the address are passed as arguments, not captured, so they live in the
  // coroutine's own frame. The link itself can be deleted while the launch is running, because
  // HelpBox::setEntry() rebuilds its labels for another entry.
  runDetached(this, u"Open the ChordPro reference"_s, [](QPointer<QWidget> context, QString address) -> QCoro::Task<> {
    if (!context) co_return;
    co_await launchExternalUrl(
        context, address,
        LaunchOptions{.failureMessage = u"Couldn't open "_s + QString::fromLatin1(kChordProSiteName)});
  }(window(), address_));
}

// --- The list ---

namespace {

constexpr qreal kSurfaceRadius = 4;

// The inside of a surface's rounded border, in the coordinates of `view`
// (a widget within it).
QPainterPath surfaceInside(const QWidget* surface, const QWidget* view) {
  // kPopupBorder counts both sides, so one side is 1 pixel and the inner radius is 4 - 1 = 3.
  const qreal border = kPopupBorder / 2.0;
  QPainterPath inside;
  inside.addRoundedRect(QRectF(surface->rect()).adjusted(border, border, -border, -border), kSurfaceRadius - border,
                        kSurfaceRadius - border);
  // Mapping the surface's origin into the view gives a negative offset: for a row 20 pixels down a
  // list that sits at (1, 1), the path moves by (-1, -21).
  return inside.translated(QPointF(view->mapFrom(surface, QPoint(0, 0))));
}

}  // namespace

// One reusable row. It holds a copy of what it paints and the index it currently stands for, so
// the same widget can serve different entries as the list scrolls.
class SuggestionList::Row final : public QWidget {
 public:
  explicit Row(SuggestionList* list) : QWidget(list->viewport_), list_(list) {
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
  }

  // Takes over an entry's data and hides QWidget::show() by its name, which is why placeRows()
  // makes rows visible with setVisible().
  void show(const IntellisenseEntry& entry, int index, bool highlighted) {
    index_ = index;
    highlighted_ = highlighted;
    kind_ = entry.kind();
    label_ = entry.label();
    alias_ = entry.directive() && entry.directive()->alias ? *entry.directive()->alias : QString();
    const QString insert = entry.directive() ? u"Insert {"_s + entry.directive()->name + u'}'
                                             : u"Insert ["_s + entry.chord()->text() + u']';
    setShortcutTooltip(this, {.message = insert, .shortcut = u"Tab / Enter"_s, .preferBelow = true});
    setAccessibleName(label_);
    update();
  }
  const QString& label() const { return label_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const AppTheme& theme = themeOf(this);
    if (highlighted_) {
      QColor wash = theme.scheme.primary;
      wash.setAlphaF(0.12);
      // The first and last rows meet the surface's rounded corners.
      QPainterPath area;
      area.addRect(QRectF(rect()));
      painter.setRenderHint(QPainter::Antialiasing);
      painter.fillPath(area.intersected(surfaceInside(list_->parentWidget(), this)), wash);
    }
    const QColor accent = kind_ == IntellisenseEntryKind::chord ? theme.chordAccent() : theme.accent();
    // The alias is measured first and its width plus 6 pixels taken off the label's room, so a
    // long label is elided before it can run into the alias.
    const QRect inner = rect().adjusted(6, 0, -6, 0);
    int aliasWidth = 0;
    if (!alias_.isEmpty()) {
      const QFont aliasFont = pixelFont(this, 11);
      aliasWidth = QFontMetrics(aliasFont).horizontalAdvance(alias_) + 6;
      painter.setFont(aliasFont);
      painter.setPen(mutedOf(theme));
      painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, alias_);
    }
    const QFont labelFont = pixelFont(this, 12);
    painter.setFont(labelFont);
    painter.setPen(highlighted_ ? accent : theme.scheme.onSurface);
    const QRect labelRect = inner.adjusted(0, 0, -aliasWidth, 0);
    painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(labelFont).elidedText(label_, Qt::ElideRight, labelRect.width()));
  }
  void mouseMoveEvent(QMouseEvent*) override {
    // Reporting only when the row is not yet highlighted avoids a call, and a new round of
    // presenting, for every pixel the pointer moves.
    if (!highlighted_ && list_->onHighlight) list_->onHighlight(index_);
  }
  void enterEvent(QEnterEvent*) override {
    if (!highlighted_ && list_->onHighlight) list_->onHighlight(index_);
  }
  // Accepted because QWidget ignores presses by default, which would pass this one on to the
  // parent widgets.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && list_->onAccept) {
      list_->onAccept(index_);
    }
  }

 private:
  SuggestionList* list_;
  int index_ = 0;
  bool highlighted_ = false;
  IntellisenseEntryKind kind_ = IntellisenseEntryKind::chord;
  QString label_;
  QString alias_;
};

// The footer starts without a valid colour; setEntries() gives it the theme's before the list is
// shown with entries. The width leaves out the border, since the list sits inside its surface.
SuggestionList::SuggestionList(QWidget* parent) : QWidget(parent), viewport_(new QWidget(this)) {
  setFocusPolicy(Qt::NoFocus);
  auto* footer = lineLabel(this, u"Tab or Enter to accept · Esc to dismiss"_s, 10, QColor());
  footer->setObjectName(u"suggestion-footer"_s);
  footer->setWordWrap(false);
  footer->setContentsMargins(6, 0, 6, 0);
  footer->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(viewport_, 1);
  footer->setFixedHeight(kSuggestionFooterHeight);
  column->addWidget(footer);
  setFixedWidth(kSuggestionListWidth - kPopupBorder);
}

// Three entries give 60 pixels; twelve are capped at eight rows, 160 pixels.
int SuggestionList::visibleHeight() const {
  return std::min(int(entries_.size()), kSuggestionVisibleRows) * kSuggestionRowHeight;
}

// Twelve entries take 240 pixels with 160 visible, so the offset runs from 0 to 80; up to eight
// entries it stays 0.
int SuggestionList::maxScrollOffset() const {
  return std::max(0, int(entries_.size()) * kSuggestionRowHeight - visibleHeight());
}

void SuggestionList::setEntries(const QList<IntellisenseEntry>& entries, int highlighted) {
  // The entries are stored first, because the heights and the scroll limit below are computed from
  // them.
  entries_ = entries;
  highlighted_ = highlighted;
  setFixedHeight(visibleHeight() + kSuggestionFooterHeight);
  viewport_->setFixedHeight(visibleHeight());
  // Keeps the scroll position across a refilter as far as the new length allows. It does not
  // follow the highlight; revealHighlighted() does that.
  scrollOffset_ = std::clamp(scrollOffset_, 0, maxScrollOffset());
  if (auto* footer = findChild<QLabel*>(u"suggestion-footer"_s)) {
    QPalette palette = footer->palette();
    palette.setColor(QPalette::WindowText, mutedOf(themeOf(this)));
    footer->setPalette(palette);
  }
  placeRows();
}

void SuggestionList::setScrollOffset(int offset) {
  scrollOffset_ = std::clamp(offset, 0, maxScrollOffset());
  placeRows();
}

// Scrolls by the least amount that shows the whole highlighted row. With twelve entries at offset
// 0, row 9 spans 180 to 200, so the offset becomes 200 - 160 = 40; a row already in view changes
// nothing.
void SuggestionList::revealHighlighted() {
  const int top = highlighted_ * kSuggestionRowHeight;
  if (top < scrollOffset_) {
    setScrollOffset(top);
  } else if (top + kSuggestionRowHeight > scrollOffset_ + visibleHeight()) {
    setScrollOffset(std::min(top + kSuggestionRowHeight - visibleHeight(), maxScrollOffset()));
  }
}

// Lays out widgets only for the rows in view, partly visible ones included. At offset 30 with
// twelve entries, first is 1 and last is (30 + 160 + 19) / 20 = 10, so nine rows are placed and
// the first starts at -10, cut off by the viewport.
void SuggestionList::placeRows() {
  const int first = scrollOffset_ / kSuggestionRowHeight;
  const int last = std::min(int(entries_.size()),
                            (scrollOffset_ + visibleHeight() + kSuggestionRowHeight - 1) / kSuggestionRowHeight);
  const size_t needed = size_t(std::max(0, last - first));
  while (rows_.size() < needed) rows_.push_back(new Row(this));
  for (size_t i = 0; i < rows_.size(); ++i) {
    Row* row = rows_[i];
    // Surplus rows are hidden and kept for a longer list, so the pool grows but does not shrink.
    if (i >= needed) {
      row->hide();
      continue;
    }
    const int index = first + int(i);
    row->setGeometry(0, index * kSuggestionRowHeight - scrollOffset_, width(), kSuggestionRowHeight);
    row->show(entries_[index], index, index == highlighted_);
    row->setVisible(true);
  }
}

QStringList SuggestionList::shownLabels() const {
  QStringList out;
  for (Row* row : rows_) {
    // isVisibleTo() ignores whether the list itself is on screen, so the labels can be read while
    // the popup is hidden.
    if (row->isVisibleTo(const_cast<SuggestionList*>(this))) out.push_back(row->label());
  }
  return out;
}

void SuggestionList::wheelEvent(QWheelEvent* event) {
  const int notches = event->angleDelta().y() / 120;
  // A positive delta means the wheel turned away from the user, which moves towards the start,
  // hence the minus. setScrollOffset() clamps the result.
  setScrollOffset(scrollOffset_ - notches * kSuggestionRowHeight);
  // Accepted at either end of the list too, so the event is not passed on to the parent widgets.
  event->accept();
}

// --- The help box ---

HelpBox::HelpBox(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setFixedWidth(kHelpBoxWidth - kPopupBorder);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(7, 5, 7, 5);
  column->setSpacing(0);
}

void HelpBox::setEntry(const IntellisenseEntry& entry, const std::optional<QString>& hint) {
  // The insertion and the hint together identify the content. Presenting the same entry again, as
  // a caret move may do, keeps the labels and the link under the pointer instead of rebuilding
  // them.
  const QString key = entry.insertion() + u'|' + hint.value_or(QString());
  if (key == shownKey_) return;
  shownKey_ = key;
  auto* column = static_cast<QVBoxLayout*>(layout());
  // takeAt() hands over the layout item but not its widget, so both are deleted here. Spacings
  // have no widget, and deleting null does nothing.
  while (QLayoutItem* item = column->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const AppTheme& theme = themeOf(this);
  const QColor muted = mutedOf(theme);
  auto line = [&](const QString& text, int pixels, const QColor& colour, int weight = QFont::Normal) {
    column->addWidget(lineLabel(this, text, pixels, colour, weight));
  };
  if (const ChordSuggestion* chord = entry.chord()) {
    const QString shown = chord->text();
    line(u'[' + shown + u']', 12, theme.chordAccent(), QFont::DemiBold);
    // A quality without a display name is shown by its raw key.
    QString quality = u"quality  "_s + qualityDisplayName(chord->qualityKey).value_or(chord->qualityKey);
    if (std::optional<QString> bass = chord->bassText()) quality += u" · slash /"_s + *bass;
    line(quality, 11, muted);
    // The standard spelling is added only where the user's notation really changes the chord's
    // text; otherwise both lines would read the same.
    if (chord->notation != ChordNotation::standard && shown != chord->chord.text()) {
      line(u"Standard notation  "_s + chord->chord.text(), 11, muted);
    }
    column->addSpacing(3);
    // A missing spelling and an empty one both end up as "bare root".
    const QString spelling = preferredQualitySpelling(chord->qualityKey).value_or(QString());
    line(u"Suggested spelling  "_s + (spelling.isEmpty() ? u"bare root"_s : spelling), 11, theme.scheme.onSurface);
    column->addSpacing(3);
    line(u"Example  ["_s + shown + u"]lyrics…"_s, 11, theme.scheme.secondary);
  } else {
    const ChordProDirectiveInfo& row = *entry.directive();
    line(row.argument ? u'{' + row.name + u": "_s + *row.argument + u'}' : u'{' + row.name + u'}', 12, theme.accent(),
         QFont::DemiBold);
    if (row.alias) line(u"short form  {"_s + *row.alias + u'}', 11, muted);
    column->addSpacing(3);
    line(row.help, 11, theme.scheme.onSurface);
    column->addSpacing(3);
    line(row.example, 11, theme.scheme.secondary);
  }
  if (hint) {
    column->addSpacing(3);
    line(*hint, 10, muted);
  }
  column->addSpacing(hint ? 2 : 3);
  link_ = new ChordProReferenceLink(QString::fromLatin1(entry.chord() ? kChordProChordsPage : kChordProDirectivesPage),
                                    this);
  QPalette palette = link_->palette();
  palette.setColor(QPalette::WindowText, theme.accent());
  link_->setPalette(palette);
  column->addWidget(link_, 0, Qt::AlignLeft);
  // Must come after the last line is added: present() reads this height to size the help surface.
  setFixedHeight(column->sizeHint().height());
}

QStringList HelpBox::lines() const {
  QStringList out;
  // Spacings yield no widget and are skipped; the reference link is a QLabel too, so its text is
  // the last line.
  for (int i = 0; i < layout()->count(); ++i) {
    if (auto* label = qobject_cast<QLabel*>(layout()->itemAt(i)->widget())) out.push_back(label->text());
  }
  return out;
}

// --- The popup ---

IntellisensePopup::IntellisensePopup(QWidget* field, std::function<int()> bottomInset)
    : QWidget(field->window()),
      field_(field),
      bottomInset_(std::move(bottomInset)),
      listSurface_(new QWidget(this)),
      helpSurface_(new QWidget(this)),
      list_(new SuggestionList(listSurface_)),
      help_(new HelpBox(helpSurface_)) {
  setObjectName(u"chart-suggestions"_s);
  setFocusPolicy(Qt::NoFocus);
  // The gap between the two surfaces, and the corners outside their rounding, let the window
  // behind show through.
  setAttribute(Qt::WA_TranslucentBackground);
  // One pixel in from the surface's corner leaves room for the border that the popup paints around
  // each surface.
  list_->move(1, 1);
  help_->move(1, 1);
  hide();
}

IntellisensePopup::~IntellisensePopup() = default;

// Puts the popup into the field's current window, which may have changed since construction.
// setParent() hides a widget, so present() has to call show() after this. A field that is itself a
// window becomes the direct parent, without an overlay layer.
void IntellisensePopup::attach() {
  if (!field_) return;
  QWidget* window = field_->window();
  if (parentWidget() != window && window != field_) setParent(window);
  if (window == field_) {
    if (parentWidget() != field_) setParent(field_);
    return;
  }
  OverlayLayer::of(field_).add(this, OverlayLevel::popup, field_);
}

// The window's area in the field's coordinates, less the bottom inset. A field at (20, 100) in an
// 800 x 600 window with an inset of 200 gives (-20, -100) to (780, 300). The field must still
// exist; present() checks that first.
QRectF IntellisensePopup::bounds() const {
  QWidget* window = field_->window();
  const QPoint at = window == field_ ? QPoint() : field_->mapTo(window, QPoint());
  const int inset = bottomInset_ ? bottomInset_() : 0;
  return QRectF(QPointF(-at.x(), -at.y()), QPointF(window->width() - at.x(), window->height() - inset - at.y()));
}

void IntellisensePopup::present(const IntellisensePopupState& state) {
  const IntellisenseEntry* entry = nullptr;
  if (state.listOpen) {
    // A highlight outside the entries, as in an empty list, leaves no entry and so dismisses the
    // popup below.
    if (state.highlighted >= 0 && state.highlighted < state.entries.size()) entry = &state.entries[state.highlighted];
  } else if (state.helpEntry) {
    entry = &*state.helpEntry;
  }
  if (!field_ || !state.caret || !entry || field_->width() <= 0) {
    dismiss();
    return;
  }
  attach();
  const QSizeF listSize = state.listOpen ? suggestionListSize(int(state.entries.size())) : QSizeF(0, 0);
  placement_ = computeIntellisensePlacement(bounds(), *state.caret, listSize);
  // Only a help box standing alone needs the hint, as the list's footer already names Esc. This
  // call also fixes the box's height, which the next line uses.
  help_->setEntry(*entry, state.listOpen ? std::nullopt : std::optional<QString>(u"Esc to dismiss"_s));
  // The surface follows the real content height, while the placement above was computed with the
  // fixed kHelpBoxPlacementHeight.
  const QSize helpSize(kHelpBoxWidth, help_->height() + kPopupBorder);
  QPoint listAt, helpAt;
  if (state.listOpen) {
    list_->setEntries(state.entries, state.highlighted);
    const int listWidth = int(listSize.width());
    switch (placement_->side) {
      case IntellisenseHelpSide::right: helpAt = {listWidth + kPopupGap, 0}; break;
      // The list moves right by 250 + 4 = 254 pixels, the same amount the placement took off the
      // caret's x, so the list's left edge still meets the caret unless the bounds pushed the
      // popup.
      case IntellisenseHelpSide::left: listAt = {kHelpBoxWidth + kPopupGap, 0}; break;
      case IntellisenseHelpSide::below: helpAt = {0, int(listSize.height()) + kPopupGap}; break;
    }
    listSurface_->setGeometry(QRect(listAt, listSize.toSize()));
  }
  listSurface_->setVisible(state.listOpen);
  helpSurface_->setGeometry(QRect(helpAt, helpSize));
  // Asks for visibility relative to the popup, since the popup itself may still be hidden here and
  // isVisible() would then be false for both surfaces.
  const QRect content =
      listSurface_->isVisibleTo(this) ? listSurface_->geometry() | helpSurface_->geometry() : helpSurface_->geometry();
  QWidget* window = parentWidget();
  // The placement is relative to the field, so the field's position in the window is added to get
  // the parent's coordinates.
  const QPoint origin = window == field_ ? QPoint() : field_->mapTo(window, QPoint());
  // The 3 extra pixels hold the shadow, which reaches 2 + 1.5 pixels below a box inset by half a
  // pixel.
  setGeometry(QRect(origin + placement_->offset.toPoint(), content.size() + QSize(0, 3)));
  show();
  raise();
  update();
}

// Clears the placement along with hiding, so no stale position remains while nothing is shown.
void IntellisensePopup::dismiss() {
  placement_.reset();
  hide();
}

void IntellisensePopup::paintEvent(QPaintEvent*) {
  const AppTheme& theme = themeOf(this);
  QColor shadow = theme.scheme.shadow.isValid() ? theme.scheme.shadow : QColor(Qt::black);
  const QColor fill = raisedOf(theme);
  const QColor edge = theme.scheme.outlineVariant.isValid() ? theme.scheme.outlineVariant : theme.scheme.outline;
  const qreal ratio = devicePixelRatioF();
  // Everything the cached picture depends on: size, pixel ratio, colours and the visible surfaces'
  // rectangles. Anything new that the drawing below uses has to be added here, or the old picture
  // stays.
  const SurfacesLook look{size(),
                          ratio,
                          shadow.rgba(),
                          fill.rgba(),
                          edge.rgba(),
                          listSurface_->isVisibleTo(this) ? listSurface_->geometry() : QRect(),
                          helpSurface_->isVisibleTo(this) ? helpSurface_->geometry() : QRect()};
  if (look != surfacesLook_ || surfaces_.isNull()) {
    surfacesLook_ = look;
    // The pixmap is sized in device pixels and then given the ratio, so the drawing code keeps
    // using logical coordinates and stays sharp on scaled displays.
    surfaces_ = QPixmap((QSizeF(size()) * ratio).toSize());
    surfaces_.setDevicePixelRatio(ratio);
    surfaces_.fill(Qt::transparent);
    QPainter painter(&surfaces_);
    painter.setRenderHint(QPainter::Antialiasing);
    for (QWidget* surface : {listSurface_, helpSurface_}) {
      if (!surface->isVisibleTo(this)) continue;
      // The half-pixel inset centres the 1-pixel border on whole pixels, which keeps it crisp
      // under antialiasing.
      const QRectF box = QRectF(surface->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
      // Three stacked shapes imitate a soft shadow, from the widest and faintest to the narrowest
      // and strongest: alpha 0.06, 0.12 and 0.18.
      for (int step = 3; step >= 1; --step) {
        shadow.setAlphaF(0.06 * (4 - step));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shadow);
        painter.drawRoundedRect(box.translated(0, 2).adjusted(-step * 0.5, 0, step * 0.5, step * 0.5), kSurfaceRadius,
                                kSurfaceRadius);
      }
      // The fill goes over the shadow, so only the part that sticks out past the box remains
      // visible.
      painter.setBrush(fill);
      painter.setPen(QPen(edge, 1));
      painter.drawRoundedRect(box, kSurfaceRadius, kSurfaceRadius);
    }
  }
  QPainter(this).drawPixmap(0, 0, surfaces_);
}

}  // namespace qv
