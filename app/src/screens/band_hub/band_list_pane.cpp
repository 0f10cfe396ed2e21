/*
 * Builds the hub's list of bands and action rows as widgets, from one set of inputs and a plan
 * worked out from text metrics. New inputs go through planFor() and then rebuild(), which replaces
 * the header but keeps the list widget and hands it a new navigator; the list then asks itemAt()
 * or pinnedBlock() for its rows. A resize computes the plan again and rebuilds when one of its
 * flags changed. Row callbacks read the pane's present inputs when they run, so a row kept across
 * a rebuild still reaches the newest handlers.
 */
#include "screens/band_hub/band_list_pane.h"

#include "core/one_shot_timers.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/artwork/band_artwork.h"
#include "ui/foundation/plain_text.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/library/retire_widget.h"
#include "ui/library/row_details.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/text_styles.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/section_label.h"
#include "ui/widgets/text_look.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace qv {

namespace {

// The artwork's 64 plus the row's margins of 3 above and below make the minimum row height of 70,
// so these values change together.
constexpr qreal kRowArt = 64;
constexpr qreal kRowArtRadius = 5;
constexpr qreal kRowMinHeight = 70;
constexpr qreal kActionRowGap = 8;
constexpr int kDetailsButtonWidth = 56;
constexpr int kDetailsButtonInset = 12;
constexpr qreal kFooterExtra = 15;
constexpr qreal kTwoBandsExtra = 16;
constexpr qreal kActiveTint = 0.35;
const QString kFooterText = QStringLiteral("Local bands stay on this device - sync when ready");

// The height of one line, ascent plus descent, at the context's text scale. It stays fractional;
// code that sets a widget's height from it rounds up, so that text isn't cut by a part of a pixel.
qreal lineHeightOf(QWidget* context, const TextStyle& style) {
  return QFontMetricsF(textScaleOf(context).scaled(style.font(context ? context->font() : QFont()))).height();
}

// The hold time of a long press: the platform's press-and-hold interval.
std::chrono::milliseconds longPressInterval() {
  return std::chrono::milliseconds(QGuiApplication::styleHints()->mousePressAndHoldInterval());
}

// A row that tells its host of taps and, when it has a secondary action, of
// secondary clicks and long presses. The release that ends a long press is
// no tap, and a press that wanders off as a drag is no long press.
class TapRow : public QWidget {
 public:
  // The timers are held by reference and must outlive the row. An empty `onSecondary` switches off
  // both the long press and the secondary click, and a long hold then ends as a plain tap.
  TapRow(std::function<void()> onTap, std::function<void()> onSecondary, bool tinted, OneShotTimers& timers)
      : onTap_(std::move(onTap)), onSecondary_(std::move(onSecondary)), tinted_(tinted), timers_(timers) {
    setCursor(Qt::PointingHandCursor);
  }
  bool highlighted = false;

 protected:
  // Starts each press afresh, dropping a hold left from the one before. Qt's default double-click
  // handler calls this as well, so a double click ends in two taps.
  void mousePressEvent(QMouseEvent* event) override {
    held_ = false;
    hold_.reset();
    if (event->button() != Qt::LeftButton || !onSecondary_) return;
    pressAt_ = event->position();
    hold_ = timers_.start(longPressInterval(), [this] {
      // Kept, not destroyed, from inside its own callback.
      spent_ = std::move(hold_);
      // Set before the action runs, so a release that arrives while the action is still going
      // already finds the press spent.
      held_ = true;
      onSecondary_();
    });
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (hold_ && (event->position() - pressAt_).manhattanLength() > QApplication::startDragDistance()) hold_.reset();
  }
  // Ends the hold first, so a short press can't turn into a long one after the button is up. The
  // held mark is cleared as it is read and so swallows a single release; a release outside the row
  // is no tap either.
  void mouseReleaseEvent(QMouseEvent* event) override {
    hold_.reset();
    if (std::exchange(held_, false)) return;
    if (!rect().contains(event->position().toPoint())) return;
    if (event->button() == Qt::LeftButton && onTap_) onTap_();
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    if (!onSecondary_) return QWidget::contextMenuEvent(event);
    onSecondary_();
  }
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = themeForPainting(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (tinted_) {
      QColor tint = theme.scheme.primaryContainer;
      tint.setAlphaF(kActiveTint);
      painter.setBrush(tint);
      painter.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 8, 8);
    }
    if (highlighted) {
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(theme.scheme.primary, 2));
      // The 2-pixel pen is centred on its outline, so with insets of 5 and 3 its outer edge falls
      // at 4 and 2, exactly on the edge of the tint above.
      painter.drawRoundedRect(QRectF(rect()).adjusted(5, 3, -5, -3), 8, 8);
    }
  }

 private:
  std::function<void()> onTap_;
  std::function<void()> onSecondary_;
  bool tinted_;
  OneShotTimers& timers_;
  std::unique_ptr<OneShotTimer> hold_;
  std::unique_ptr<OneShotTimer> spent_;
  QPointF pressAt_;
  bool held_ = false;
};

QLabel* styledLabel(const QString& text, const TextStyle& style, const QColor& color) {
  QLabel* label = plainLabel(text);
  applyTextStyle(label, style.withColor(color));
  return label;
}

// `none` shares the cloudOff icon just to give the function a result; bandRow() checks for `none`
// first and builds no icon for it.
ViewIcon glyphIcon(BandRowGlyphKind kind) {
  switch (kind) {
    case BandRowGlyphKind::deleteForever: return ViewIcon::deleteForever;
    case BandRowGlyphKind::deleteOutlined: return ViewIcon::deleteOutlined;
    case BandRowGlyphKind::personOff: return ViewIcon::personOff;
    case BandRowGlyphKind::cloudOffOutlined: return ViewIcon::cloudOffOutlined;
    case BandRowGlyphKind::cloudOff:
    case BandRowGlyphKind::none: break;
  }
  return ViewIcon::cloudOff;
}
}  // namespace

QLabel* hubCurrentBadge(const QString& text, QWidget* context) {
  const AppTheme& theme = themeForPainting(context);
  QLabel* badge = plainLabel(text);
  applyTextStyle(badge, TextStyle{.size = 10, .weight = 600, .color = theme.scheme.onPrimary});
  badge->setStyleSheet(
      QStringLiteral("background:%1; border-radius:6px; padding:1px 6px;").arg(theme.scheme.primary.name()));
  // Keeps the badge at its text's size, so a layout with room to spare doesn't stretch the filled
  // background.
  badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return badge;
}

// takeAt() hands over the item, which is deleted here; deleting it doesn't delete its widget,
// hence the separate retiring. Just the widgets that are direct items of the layout are retired. A
// kept widget loses its place in the layout but not its parent, and the caller adds it again.
void retireLayoutItems(QLayout* layout, const QWidget* keep) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget(); widget && widget != keep) retireWidget(widget);
    delete item;
  }
}

QString bandErasedNotice(const QString& bandName) {
  return bandName + QStringLiteral(" was deleted by its manager. Its songs have been removed from this device.");
}

QString bandDeletedByManagerRowNotice(const std::optional<QString>& managerName) {
  return managerName.value_or(QStringLiteral("The manager")) +
         QStringLiteral(" deleted this band. Your copy stays on this device.");
}

QString bandAccessLostNotice(const QString& bandName) {
  return QStringLiteral("Your access to ") + bandName +
         QStringLiteral(" didn't carry over. Enter the band code to rejoin.");
}

// The first matching state wins, in the same order as in bandRowGlyph(), so line and glyph tell of
// the same state. For example, a band with both accessLost and syncFailed reads "Access didn't
// carry over" and says nothing of the sync error. The role label is used just for a server-backed
// band with none of the earlier states.
QString bandRowStatusLine(const Band& band, const BandRowFacts& facts) {
  if (facts.erased || facts.deletedByManager) return QStringLiteral("Deleted by manager");
  if (facts.accessLost) return QStringLiteral("Access didn't carry over");
  if (facts.unsynced) return QStringLiteral("No longer synced - kept on this device");
  if (isServerBacked(band))
    return facts.syncFailed ? facts.roleLabel + QStringLiteral(" · Sync error") : facts.roleLabel;
  return QStringLiteral("On this device only");
}

// Erased and deleted by the manager share a status line but differ here: the first notice says the
// songs were removed, the second that the copy stays. A sync error is the one glyph drawn in the
// error colour.
BandRowGlyph bandRowGlyph(const Band& band, const BandRowFacts& facts) {
  if (facts.erased) return {BandRowGlyphKind::deleteForever, bandErasedNotice(band.name)};
  if (facts.deletedByManager)
    return {BandRowGlyphKind::deleteOutlined, bandDeletedByManagerRowNotice(facts.managerName)};
  if (facts.accessLost) return {BandRowGlyphKind::personOff, bandAccessLostNotice(band.name)};
  if (facts.unsynced)
    return {BandRowGlyphKind::cloudOffOutlined, QStringLiteral("No longer synced - kept on this device")};
  if (facts.syncFailed) return {BandRowGlyphKind::cloudOff, QStringLiteral("Sync error"), true};
  return {};
}

// With title lines of 24, status lines of 15 and one title line, the sum is 24 + 6 + 30 = 60, so
// the minimum of 70 applies; with two title lines it is 48 + 6 + 30 = 84. The 6 matches the row's
// margins of 3 above and below.
qreal bandHubRowMaxHeightAt(QWidget* context, qreal width) {
  const AppTheme& theme = themeForPainting(context);
  const qreal t = lineHeightOf(context, theme.text.bodyLarge);
  const qreal n = artListRowTitleMaxLines(context, width);
  const qreal m = lineHeightOf(context, theme.text.bodyMedium.withSize(11));
  return std::max(kRowMinHeight, n * t + 6 + 2 * m);
}

BandListPane::BandListPane(BandListPaneInputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("band-list-pane"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Before planFor(), which reads the widget's width for the row height and is given its height.
  if (inputs_.size.isValid()) resize(inputs_.size);
  plan_ = planFor(height());
  rebuild();
}

// Rebuilds even when the plan comes out the same, because the navigator's callbacks and the rows
// depend on the inputs as well.
void BandListPane::setInputs(BandListPaneInputs inputs) {
  inputs_ = std::move(inputs);
  plan_ = planFor(height());
  rebuild();
}

BandListPanePlan BandListPane::planFor(qreal height) const {
  // The theme and metric helpers take a non-const widget; the pane is just read through it.
  auto* self = const_cast<BandListPane*>(this);
  const AppTheme& theme = themeForPainting(self);
  const qreal l = lineHeightOf(self, theme.text.bodySmall);
  const qreal c = lineHeightOf(self, TextStyle{.size = 12, .color = {}});
  const qreal r = bandHubRowMaxHeightAt(self, width());
  // Pinning is for an active band that stands first in the list; one further down stays an
  // ordinary row. The empty check guards front() here, and through `firstActive` also in the line
  // for syncInviteRow.
  const bool firstActive = !inputs_.bands.isEmpty() && inputs_.activeBandId == inputs_.bands.front().id;
  BandListPanePlan plan;
  plan.syncInviteRow =
      !inputs_.twoPane && firstActive && !inputs_.firstGoneUpstream && !isServerBacked(inputs_.bands.front());
  const qreal footer = 2 * l + kFooterExtra;
  // Take l = 16, c = 15, r = 70 and two bands in the narrow layout, the first active and local.
  // The footer is 2 × 16 + 15 = 47, and need is 8 + 15 + 70 + 70 + 70 + 31 + 47 = 311.
  plan.need = 8 + c + r + (firstActive ? r : 0) + (plan.syncInviteRow ? r : 0) +
              (inputs_.bands.size() >= 2 ? c + kTwoBandsExtra : 0) + footer;
  plan.footer = inputs_.twoPane || height >= plan.need;
  // A short narrow pane gives up the footer first and the pinning second. With need 311 and footer
  // 47, a height of 311 has both, 300 keeps the pinned band alone (264 is enough), and 250 has
  // neither. In two panes the footer always shows, so pinning asks for the full need.
  plan.pinned = firstActive && height >= (plan.footer ? plan.need : plan.need - footer);
  return plan;
}

void BandListPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  plan_ = planFor(height());
  // Compares just the flags that decide which parts are built. `need` is left out: it can change
  // with the width while the same parts remain, and comparing it would rebuild during such a
  // resize.
  if (builtPlan_ && builtPlan_->footer == plan_.footer && builtPlan_->pinned == plan_.pinned &&
      builtPlan_->syncInviteRow == plan_.syncInviteRow)
    return;
  rebuild();
}

KeyboardListNavigatorState* BandListPane::list() const { return list_.data(); }

void BandListPane::moveHighlight(int index) {
  if (list_) list_->move(index);
}

// Builds the header again and puts the list back under it. The list widget survives, taken out of
// the layout and added again, so its state isn't lost with the old header.
void BandListPane::rebuild() {
  builtPlan_ = plan_;
  auto* column = static_cast<QVBoxLayout*>(layout());
  retireLayoutItems(column, list_);
  header_ = new SectionLabel(plan_.pinned ? QStringLiteral("Current band") : QStringLiteral("Your bands"));
  header_->setObjectName(QStringLiteral("band-list-section"));
  auto* headerBox = new QWidget;
  auto* headerFill = new QHBoxLayout(headerBox);
  headerFill->setContentsMargins(16, 8, 16, 4);
  headerFill->addWidget(header_);
  column->addWidget(headerBox);
  if (!list_) {
    list_ = inputs_.timers ? new KeyboardListNavigatorState(nullptr, *inputs_.timers)
                           : new KeyboardListNavigatorState(nullptr);
    list_->setObjectName(QStringLiteral("band-list"));
  }
  // The callbacks below copy this count and index `inputs_.bands` by it, so a change of the inputs
  // must be followed by a rebuild, as setInputs() does.
  const int bandCount = static_cast<int>(inputs_.bands.size());
  KeyboardListNavigator nav;
  // The two action rows follow the bands: with three bands, indexes 0 to 2 are bands, 3 starts a
  // new band and 4 joins one.
  nav.itemCount = bandCount + 2;
  nav.focusNode = inputs_.focusNode;
  nav.autofocus = true;
  nav.itemBuilder = [this](QWidget* existing, int index, bool highlighted) {
    return itemAt(existing, index, highlighted);
  };
  // Bands are known by id, so a band can be recognised when it moves to another index; the action
  // rows have no identity of their own.
  nav.itemIdentity = [this, bandCount](int index) -> std::optional<ListItemId> {
    if (index < bandCount) return ListItemId(inputs_.bands[index].id);
    return std::nullopt;
  };
  nav.onHighlightChanged = [this, bandCount](int index) {
    // A report the list posted before the hub moved the highlight on (new
    // bands for a kept list) is stale.
    if (list_ && list_->highlightedIndex() != index) return;
    if (index < bandCount && inputs_.onPick) inputs_.onPick(index);
  };
  nav.onOpen = [this, bandCount](int index) {
    if (index < bandCount) {
      if (inputs_.onActivate) inputs_.onActivate(index);
      return;
    }
    // Busy holds back just the two action rows; a band row is activated even while an action runs.
    if (inputs_.busy) return;
    if (index == bandCount && inputs_.onNewBand) inputs_.onNewBand();
    if (index == bandCount + 1 && inputs_.onJoinBand) inputs_.onJoinBand();
  };
  nav.onArrowRight = [this, bandCount](int index) {
    if (!inputs_.twoPane && index < bandCount && inputs_.onOpenDetail) inputs_.onOpenDetail(index);
  };
  if (plan_.pinned) {
    nav.pinnedItemBuilder = [this](QWidget*, bool highlighted) { return pinnedBlock(highlighted); };
  }
  // A null footer takes away the note of an earlier build, since the list itself is kept.
  nav.footer = plan_.footer ? footerNote() : nullptr;
  list_->setNavigator(std::move(nav));
  column->addWidget(list_, 1);
}

namespace {

// The look a band row was built for, kept on the row.
class RowLookTag final : public QObject {
 public:
  // Made a child of the row, so the tag is destroyed with it. The class has no Q_OBJECT macro,
  // which is why itemAt() finds it by dynamic_cast and not by qobject_cast.
  RowLookTag(BandListPane::RowLook shown, QObject* row) : QObject(row), look(std::move(shown)) {}
  const BandListPane::RowLook look;
};

}  // namespace

// Gathers what bandRow() draws from. Whatever is newly shown in a band row must be added here too,
// or a kept row would go on showing the old value.
BandListPane::RowLook BandListPane::rowLook(int index, bool highlighted) {
  const AppTheme& theme = themeForPainting(this);
  RowLook look;
  look.band = inputs_.bands[index];
  // A facts list shorter than the bands gives the remaining rows default facts, in which no
  // trouble is set.
  look.facts = index < inputs_.facts.size() ? inputs_.facts[index] : BandRowFacts{};
  // Part of the look because the row's callbacks report the index they were built with; a band
  // that moved needs a new row even if it is drawn the same.
  look.index = index;
  look.active = inputs_.activeBandId == look.band.id;
  look.highlighted = highlighted;
  look.twoPane = inputs_.twoPane;
  look.minimumHeight = static_cast<int>(std::ceil(bandHubRowMaxHeightAt(this, width())));
  look.ink = {theme.scheme.onSurface.rgba(), theme.scheme.onSurfaceVariant.rgba(), theme.scheme.primary.rgba(),
              theme.scheme.error.rgba()};
  return look;
}

// Returns `existing` when its tag holds an equal look, else a new row. Action rows are built anew
// each time, since their enabled state and colour follow `busy`, which no tag records.
QWidget* BandListPane::itemAt(QWidget* existing, int index, bool highlighted) {
  const int bandCount = static_cast<int>(inputs_.bands.size());
  if (index >= bandCount) return actionRow(index, highlighted);
  const bool withInviteRow = index == 0 && !plan_.pinned && plan_.syncInviteRow;
  // A band row that would look the same stays: a new band list rebuilt
  // every visible row though one band changed.
  const RowLook look = rowLook(index, highlighted);
  // A first row that carries Sync & invite is neither reused nor tagged: the look doesn't cover
  // `busy` and `inviting`, on which the added row depends.
  if (!withInviteRow && existing) {
    for (const QObject* child : existing->children())
      if (const auto* kept = dynamic_cast<const RowLookTag*>(child); kept && kept->look == look) return existing;
  }
  QWidget* row = bandRow(index, highlighted);
  if (!withInviteRow) new RowLookTag(look, row);
  // Unpinned, the Sync & invite row follows the first row in the list.
  if (withInviteRow) {
    auto* box = new QWidget;
    auto* fill = new QVBoxLayout(box);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->setSpacing(0);
    fill->addWidget(row);
    fill->addWidget(syncInviteRow());
    return box;
  }
  return row;
}

// Stacks the current band, its Sync & invite row if planned, and the "Other bands" heading, which
// is left out when there is no second band to stand under it. The block is built anew on each
// call.
QWidget* BandListPane::pinnedBlock(bool highlighted) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("band-list-pinned"));
  auto* fill = new QVBoxLayout(box);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->setSpacing(0);
  fill->addWidget(bandRow(0, highlighted));
  if (plan_.syncInviteRow) fill->addWidget(syncInviteRow());
  if (inputs_.bands.size() >= 2) {
    auto* label = new SectionLabel(QStringLiteral("Other bands"));
    label->setObjectName(QStringLiteral("band-list-other-bands"));
    auto* labelBox = new QWidget;
    auto* labelFill = new QHBoxLayout(labelBox);
    labelFill->setContentsMargins(16, 8, 16, 4);
    labelFill->addWidget(label);
    fill->addWidget(labelBox);
  }
  return box;
}

OneShotTimers& BandListPane::timers() const { return inputs_.timers ? *inputs_.timers : systemTimers(); }

QWidget* BandListPane::bandRow(int index, bool highlighted) {
  const Band& band = inputs_.bands[index];
  const BandRowFacts facts = index < inputs_.facts.size() ? inputs_.facts[index] : BandRowFacts{};
  const bool active = inputs_.activeBandId == band.id;
  const AppTheme& theme = themeForPainting(this);
  // The callbacks hold the pane weakly and do nothing if it is gone by the time a row reports a
  // tap.
  QPointer<BandListPane> self(this);
  auto onSecondary = [self, index] {
    if (self && !self->inputs_.twoPane && self->inputs_.onOpenDetail) self->inputs_.onOpenDetail(index);
  };
  auto* row = new TapRow(
      [self, index] {
        if (self && self->inputs_.onRowTap) self->inputs_.onRowTap(index);
      },
      inputs_.twoPane ? std::function<void()>() : std::function<void()>(onSecondary), active, timers());
  row->highlighted = highlighted;
  row->setObjectName(QStringLiteral("band-row-") + band.id);
  row->setMinimumHeight(static_cast<int>(std::ceil(bandHubRowMaxHeightAt(this, width()))));
  auto* line = new QHBoxLayout(row);
  // In the narrow layout the details button reaches the right side and brings its own inset of 12,
  // so the row's margin there is 0.
  line->setContentsMargins(12, 3, inputs_.twoPane ? 12 : 0, 3);
  line->setSpacing(12);
  line->addWidget(new BandArtwork(band, kRowArt, kRowArtRadius));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* titleLine = new QHBoxLayout;
  titleLine->setSpacing(8);
  TextStyle titleStyle = theme.text.bodyLarge;
  titleStyle.weight = active ? 600 : 400;
  QLabel* title = styledLabel(band.name, titleStyle, theme.scheme.onSurface);
  title->setObjectName(QStringLiteral("band-row-title"));
  titleLine->addWidget(title, 0);
  // Only the two-pane layout marks the current band by a badge; in the narrow one the bold title,
  // the tint and the chevron do so.
  if (active && inputs_.twoPane) {
    QLabel* badge = hubCurrentBadge(QStringLiteral("Current"), this);
    badge->setObjectName(QStringLiteral("band-row-current"));
    titleLine->addWidget(badge, 0);
  }
  titleLine->addStretch(1);
  texts->addStretch(1);
  texts->addLayout(titleLine);
  QLabel* status =
      styledLabel(bandRowStatusLine(band, facts), TextStyle{.size = 11, .color = {}}, theme.scheme.onSurfaceVariant);
  status->setObjectName(QStringLiteral("band-row-status"));
  status->setWordWrap(true);
  // Cuts the status at two lines, the number bandHubRowMaxHeightAt() plans for; a longer wrapped
  // text would otherwise make the row taller than planned.
  status->setMaximumHeight(static_cast<int>(std::ceil(2 * QFontMetricsF(status->font()).height())));
  texts->addWidget(status);
  texts->addStretch(1);
  line->addLayout(texts, 1);
  const BandRowGlyph glyph = bandRowGlyph(band, facts);
  if (glyph.kind != BandRowGlyphKind::none) {
    auto* icon =
        new IconView(glyphIcon(glyph.kind), 16, glyph.error ? theme.scheme.error : theme.scheme.onSurfaceVariant);
    icon->setObjectName(QStringLiteral("band-row-glyph"));
    // Lets the kind be read back from the icon widget as a number, the position in
    // BandRowGlyphKind.
    icon->setProperty("glyphKind", static_cast<int>(glyph.kind));
    setShortcutTooltip(icon, {.message = glyph.tooltip});
    line->addWidget(icon);
  }
  if (!inputs_.twoPane) {
    auto* details =
        new IconButton(active ? ViewIcon::chevronRight : ViewIcon::infoOutline, 26, 4, theme.scheme.primary);
    details->setObjectName(QStringLiteral("band-row-details"));
    details->setFixedWidth(kDetailsButtonWidth);
    setShortcutTooltip(details, {.message = QStringLiteral("Band details"), .shortcut = QStringLiteral("Right")});
    connect(details, &QAbstractButton::clicked, details, onSecondary);
    line->addWidget(details);
    line->addSpacing(kDetailsButtonInset);
  }
  return row;
}

QWidget* BandListPane::actionRow(int index, bool highlighted) {
  const bool isNew = index == static_cast<int>(inputs_.bands.size());
  const AppTheme& theme = themeForPainting(this);
  QPointer<BandListPane> self(this);
  std::function<void()> run;
  // Checked twice: a row built while busy gets no action at all, and one built earlier asks again
  // when tapped, as the hub may have become busy since.
  if (!inputs_.busy) {
    run = [self, isNew] {
      if (!self || self->inputs_.busy) return;
      const auto& action = isNew ? self->inputs_.onNewBand : self->inputs_.onJoinBand;
      if (action) action();
    };
  }
  auto* box = new QWidget;
  auto* boxFill = new QVBoxLayout(box);
  // The gap belongs to the outer box and not to the tap row, so a click in it starts nothing.
  boxFill->setContentsMargins(0, static_cast<int>(kActionRowGap), 0, 0);
  auto* row = new TapRow(run, {}, false, timers());
  row->highlighted = highlighted;
  row->setEnabled(!inputs_.busy);
  row->setObjectName(isNew ? QStringLiteral("band-action-new") : QStringLiteral("band-action-join"));
  setShortcutTooltip(row,
                     {.message = isNew ? QStringLiteral("Start a new band") : QStringLiteral("Join a band with a code"),
                      .shortcut = isNew ? QStringLiteral("N") : QStringLiteral("J")});
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(16, 10, 16, 10);
  line->setSpacing(12);
  const QColor color = inputs_.busy ? theme.scheme.onSurfaceVariant : theme.scheme.primary;
  line->addWidget(new IconView(isNew ? ViewIcon::add : ViewIcon::groupsOutlined, 22, color));
  line->addWidget(styledLabel(isNew ? QStringLiteral("Start a new band") : QStringLiteral("Join with a code"),
                              theme.text.bodyLarge, color),
                  1);
  // Both rows are the first-run tour's start-or-join target: its Next runs
  // the row's action, and a tour ending here leaves the hub.
  boxFill->addWidget(new CoachMarkTarget(FirstRunCoachTour::instance(), CoachMarkStopId::bandHubStartJoin, row,
                                         {.onNext = run, .onFinish = inputs_.onFinishTour}));
  return box;
}

QWidget* BandListPane::syncInviteRow() {
  const AppTheme& theme = themeForPainting(this);
  const bool enabled = !inputs_.busy && !inputs_.inviting;
  QPointer<BandListPane> self(this);
  std::function<void()> run;
  if (enabled) {
    run = [self] {
      if (!self || self->inputs_.busy || self->inputs_.inviting) return;
      // The row belongs to the first band, since the plan shows it just when that band is active;
      // the highlight goes there before the invite starts.
      if (self->list_) self->list_->move(0);
      if (self->inputs_.onInvite) self->inputs_.onInvite();
    };
  }
  auto* row = new TapRow(run, {}, false, timers());
  row->setEnabled(enabled);
  row->setObjectName(QStringLiteral("band-action-invite"));
  setShortcutTooltip(row, {.message = QStringLiteral("Sync & invite"), .shortcut = QStringLiteral("I")});
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(28, 8, 16, 8);
  line->setSpacing(12);
  const QColor color = enabled ? theme.scheme.primary : theme.scheme.onSurfaceVariant;
  line->addWidget(new IconView(ViewIcon::cloudSync, 20, color));
  line->addWidget(styledLabel(QStringLiteral("Sync & invite..."), theme.text.bodyMedium, color), 1);
  // As tall as a band row, because planFor() counts this row as one more `r`; a different height
  // here would put `need` out of step.
  row->setMinimumHeight(static_cast<int>(std::ceil(bandHubRowMaxHeightAt(this, width()))));
  return row;
}

QWidget* BandListPane::footerNote() {
  const AppTheme& theme = themeForPainting(this);
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("band-list-footer"));
  auto* fill = new QVBoxLayout(box);
  fill->setContentsMargins(16, 6, 16, 8);
  fill->setSpacing(6);
  auto* divider = new QWidget;
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background:%1;").arg(theme.scheme.outlineVariant.name()));
  fill->addWidget(divider);
  QLabel* note = styledLabel(kFooterText, theme.text.bodySmall, theme.scheme.onSurfaceVariant);
  note->setWordWrap(true);
  const int twoLines = static_cast<int>(std::ceil(2 * QFontMetricsF(note->font()).height()));
  // The narrow layout reserves exactly two lines, as the plan counted them, even if the text fits
  // on one. In two panes the footer doesn't depend on the height, so a shorter note may take less.
  if (inputs_.twoPane)
    note->setMaximumHeight(twoLines);
  else
    note->setFixedHeight(twoLines);
  fill->addWidget(note);
  return box;
}

}  // namespace qv
