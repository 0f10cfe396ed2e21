/*
 * Builds the chart view's header row: pills with the song's values on the left; the place in the
 * sequence, the transpose, capo and save controls and the metronome on the right. rebuild()
 * discards the old row and makes a new one from the screen state. controlLayout() measures the
 * texts first and decides what folds away; pinnedMenuControls() asks the same method and puts the
 * folded parts into the menu, so the two agree. fitSequenceLabel() comes last, since it needs the
 * finished controls. Clicks go back to the screen state or its playthrough.
 */
#include "screens/chart_view/chart_view_header.h"

#include "chordpro/duration.h"
#include "core/background_task.h"
#include "keyboard/key_texts.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "menu/global_menu_controller.h"
#include "reading/play_context.h"
#include "screens/chart_view/chart_view_state.h"
#include "ui/foundation/bar_placement.h"
#include "ui/foundation/plain_text.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/metadata_pill.h"
#include "ui/stepper_control.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/help_glyph.h"
#include "ui/widgets/icon_view.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace qv::detail {
namespace {

constexpr qreal kChartControlTextSize = 11.5;
constexpr int kChartPillGap = 6;
constexpr int kChartPillFade = 12;
constexpr int kChartSaveHeight = 32;
// Stands for the two arrow buttons in the width sums of controlLayout() and sequenceCluster(). The
// buttons are not measured, so a change to their look has to be matched here.
constexpr int kChartArrowsWidth = 96;
// The width the pills keep when space is short. rebuild() limits the controls to what is left
// beside it.
constexpr int kChartPillReserve = 150;
constexpr int kChartHeaderGap = 10;

QFont chartSizedFont(QFont font, qreal size, int weight) {
  font.setPointSizeF(size);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

QWidget* chartDivider(int height, QWidget* parent, const QString& name = QString()) {
  auto* line = new QWidget(parent);
  if (!name.isEmpty()) line->setObjectName(name);
  line->setFixedSize(1, height);
  // A plain QWidget paints no background by itself; this makes it fill with the Window colour set
  // below. The colour is read once, so a new theme shows after the next rebuild.
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  const AppTheme& theme = themeForPainting(parent);
  palette.setColor(QPalette::Window, theme.scheme.outlineVariant);
  line->setPalette(palette);
  return line;
}

// A flat chevron or text button of the sequence.
QToolButton* chartFlatButton(const QString& text, const QString& name, std::function<void()> action,
                             const QString& tooltip, const QString& shortcut, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(text);
  button->setAutoRaise(true);
  // An empty action gives a disabled button. Callers pass nullptr at either end of the sequence,
  // so the arrow stays in place and the row does not shift.
  button->setEnabled(static_cast<bool>(action));
  if (action) QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] { action(); });
  setShortcutTooltip(button, {.message = tooltip, .shortcut = shortcut});
  return button;
}

// The save control: label and icon painted in the look of its state.
class ChartSaveControl final : public QAbstractButton {
 public:
  // locked: the setlist may not be changed by this user. active: there is a change to save. saved:
  // there is nothing to save. saveControl() chooses between them.
  enum class Look { locked, active, saved };
  ChartSaveControl(Look look, QString label, bool compact, int width, QWidget* parent)
      : QAbstractButton(parent), look_(look), label_(std::move(label)), compact_(compact) {
    setObjectName(QStringLiteral("chartSaveDestination"));
    // Compact is a square with the icon alone. The label is then not painted, but it remains the
    // accessible name for screen readers.
    setFixedSize(compact ? kChartSaveHeight : width, kChartSaveHeight);
    setAccessibleName(label_);
  }
  Look look() const { return look_; }
  QString text() const { return label_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = themeForPainting(this);
    // The filled look needs an enabled control too, so a disabled one is never drawn as ready to
    // save.
    const bool active = look_ == Look::active && isEnabled();
    const QColor ink = active ? theme.scheme.onPrimary : theme.scheme.onSurfaceVariant;
    if (active) painter.fillRect(rect(), theme.scheme.primary);
    const ViewIcon icon = look_ == Look::locked  ? ViewIcon::lockOutline
                          : look_ == Look::saved ? ViewIcon::checkCircle
                                                 : ViewIcon::add;
    const QPixmap pixmap = viewIconPixmap(icon, 16, ink, devicePixelRatioF());
    QFont font = chartSizedFont(this->font(), kChartControlTextSize, active ? QFont::DemiBold : QFont::Normal);
    // Icon, gap and text are centred as one block: 16 for the icon, 4 for the gap, then the text.
    // In a width of 120 with a text of 60, textWidth is 64 and left is (120 - 16 - 64) / 2 = 20,
    // so the text starts at 40.
    const qreal textWidth = compact_ ? 0 : QFontMetricsF(font).horizontalAdvance(label_) + 4;
    const qreal left = (width() - 16 - textWidth) / 2;
    painter.drawPixmap(QPointF(left, (height() - 16) / 2.0), pixmap);
    if (compact_) return;
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(left + 20, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
  }

 private:
  Look look_;
  QString label_;
  bool compact_;
};

}  // namespace

// ----------------------------------------------------------- widths

double ChartTextWidths::width(const QFont& base, const QString& text, qreal size, bool bold) {
  // The cached widths hold for one base font. When the header's font changes they are all dropped,
  // or old sizes would steer the layout.
  if (measuredWith_ != base) {
    cache_.clear();
    measuredWith_ = base;
  }
  // The separator keeps text and size apart. Without it, "A1" at size 2 and "A" at size 12 would
  // both begin with "A12" and share one width.
  const QString key = text + QChar(0x1f) + QString::number(size) + (bold ? u'b' : u'r');
  if (const auto it = cache_.constFind(key); it != cache_.constEnd()) return *it;
  // Counts real measurements; an answer from the cache has returned before this line.
  ++measurements_;
  const double measured =
      QFontMetricsF(chartSizedFont(base, size, bold ? QFont::DemiBold : QFont::Normal)).horizontalAdvance(text);
  cache_.insert(key, measured);
  return measured;
}

// ------------------------------------------------------------ pills

ChartHeaderPillsViewport::ChartHeaderPillsViewport(QWidget* row, QWidget* parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("chartHeaderPillsScroll"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(false);
  viewport()->setAutoFillBackground(false);
  setWidget(row);
  // The row can change size while the viewport keeps its own, so its resizes are watched as well.
  row->installEventFilter(this);
  // A child of the scroll area rather than of the scrolled row, so it stays at the edge while the
  // pills move beneath it. It lets mouse events through, so a pill under it can still be clicked.
  fade_ = new QWidget(this);
  fade_->setObjectName(QStringLiteral("chartHeaderPillsFade"));
  fade_->setAttribute(Qt::WA_TransparentForMouseEvents);
  fade_->installEventFilter(this);
  fade_->hide();
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { measure(); });
  connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { measure(); });
}

void ChartHeaderPillsViewport::measure() {
  const QScrollBar* bar = horizontalScrollBar();
  // There is more to the right as long as the bar is short of its maximum: 120 - 40 leaves 80 and
  // shows the fade, 120 - 120 leaves none.
  pendingFadeEnd_ = std::max(0, bar->maximum() - bar->value()) > 0;
  // Resizes and scroll signals can call this several times in one turn. Each call records the
  // newest state, but a single timer applies it, outside the resize or signal that asked for it.
  if (updateScheduled_) return;
  updateScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    updateScheduled_ = false;
    // The state may have changed back before the timer ran, and then there is nothing to do.
    if (fadeEnd_ == pendingFadeEnd_) return;
    fadeEnd_ = pendingFadeEnd_;
    fade_->setVisible(fadeEnd_);
    placeFade();
  });
}

// Lies over the right end of the viewport at full height. It has to be raised, or the viewport
// could cover it.
void ChartHeaderPillsViewport::placeFade() {
  fade_->setGeometry(width() - kChartPillFade, 0, kChartPillFade, height());
  fade_->raise();
}

void ChartHeaderPillsViewport::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  placeFade();
  measure();
}

bool ChartHeaderPillsViewport::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget() && event->type() == QEvent::Resize) measure();
  // The fade is a plain widget without a paint method, so it is painted from here. Returning true
  // keeps the event from going further.
  if (watched == fade_ && event->type() == QEvent::Paint) {
    QPainter painter(fade_);
    const QColor surface = themeForPainting(this).pageBackground;
    QLinearGradient gradient(0, 0, fade_->width(), 0);
    // The same colour at zero alpha, so the pills seem to run out into the page background.
    QColor clear = surface;
    clear.setAlpha(0);
    gradient.setColorAt(0, clear);
    gradient.setColorAt(1, surface);
    painter.fillRect(fade_->rect(), gradient);
    return true;
  }
  // Events that are not dealt with above must reach QScrollArea's own filter, which follows the
  // size of the row to set the scroll range.
  return QScrollArea::eventFilter(watched, event);
}

ChartControlChip::ChartControlChip(QWidget* child, QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  // The margin of one pixel leaves room for the border that paintEvent draws, so the child does
  // not cover it.
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  layout->addWidget(child);
}

void ChartControlChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme& theme = themeForPainting(this);
  QPainterPath shape;
  // Moving the outline in by half a pixel puts the one pixel wide pen onto whole pixels; on the
  // edge itself half of it would be cut off.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
  painter.fillPath(shape, theme.scheme.surfaceContainerHigh);
  painter.setPen(QPen(theme.scheme.outlineVariant, 1));
  painter.drawPath(shape);
}

// ----------------------------------------------------------- header

ChartViewHeader::ChartViewHeader(ChartViewScreenState& state, QWidget* parent) : QWidget(parent), state_(state) {
  // Sets up an empty row. The pills and controls appear with the first rebuild().
  setObjectName(QStringLiteral("chartHeader"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kHorizontalPadding, kVerticalPadding, kHorizontalPadding, kVerticalPadding);
  row->setSpacing(kChartHeaderGap);
}

double ChartViewHeader::controlTextWidth(const QString& text, bool bold) {
  return widths_.width(font(), text, kChartControlTextSize, bold);
}

// Measures demi-bold, as the counter is drawn, and rounds up so that a label said to fit is not
// cut by a fraction of a pixel.
double ChartViewHeader::sequenceTextWidth(const QString& text, qreal size) {
  return std::ceil(widths_.width(font(), text, size, true));
}

// "-11" goes along as a second sample, so the value field has room for it as well and the buttons
// need not move as the value changes.
double ChartViewHeader::stepperValueWidthOf(const QString& text) {
  return stepperValueWidth({text, QStringLiteral("-11")},
                           [this](const QString& sample) { return controlTextWidth(sample, true); });
}

// Takes the widest of the labels the control can show in the present context, so it keeps its size
// when "Save to song" turns into "Saved". All are measured bold, the wider look. Of the 32 added,
// the icon and its gap use 20, which leaves 6 on each side.
double ChartViewHeader::saveWidth() {
  const QString destination = state_.playContext() ? QStringLiteral("Save to setlist") : QStringLiteral("Save to song");
  return std::max({controlTextWidth(destination, true), controlTextWidth(QStringLiteral("Saved"), true),
                   controlTextWidth(QStringLiteral("Not saved"), true)}) +
         32;
}

// A setlist goes before a library sequence, which is looked at just when there is no setlist. With
// fewer than two songs there is no position to tell, and callers then leave out the whole sequence
// cluster.
std::optional<QString> ChartViewHeader::positionLabel() const {
  int count = 0;
  if (const SetlistPlayContext* context = state_.playContext()) {
    count = static_cast<int>(context->entries().size());
  } else if (const std::optional<LibrarySongSequence>& sequence = state_.playthrough().librarySequence()) {
    count = static_cast<int>(sequence->songIds().size());
  }
  if (count < 2) return std::nullopt;
  return state_.playthrough().sequencePositionLabel();
}

// The one place that decides what folds. rebuild() and pinnedMenuControls() both call it, so a
// control that leaves the header turns up in the menu.
ChartControlLayout ChartViewHeader::controlLayout() {
  const std::optional<QString> label = positionLabel();
  const SetlistPlayContext* context = state_.playContext();
  const std::optional<QString> next = context ? context->upcomingBreakLabel() : std::nullopt;
  double sequence = 0;
  if (label) {
    sequence = sequenceTextWidth(*label);
    // The break label is part of the cluster, so its text and the gap of 4 before it count as
    // well.
    if (next) sequence += controlTextWidth(*next + QStringLiteral(" next")) + 4;
  }
  double saveAndSequence = saveWidth() + 48;
  if (label) saveAndSequence += sequence + 8;
  double steppers = 0;
  // With a PDF no steppers are built, so they take no width. Otherwise the sum uses "+11" and "11"
  // in place of the present values, so stepping does not make the header fold and unfold.
  if (!state_.pdfShown()) {
    steppers = controlTextWidth(QStringLiteral("Transpose ")) + controlTextWidth(QStringLiteral("Capo ")) +
               stepperValueWidthOf(QStringLiteral("+11")) + stepperValueWidthOf(QStringLiteral("11")) + 185;
  }
  return chartControlLayout(label ? kChartArrowsWidth : 0, barBodyWidthOf(&state_.screen()), saveAndSequence, steppers);
}

MetadataPill* ChartViewHeader::pill(const QString& objectName) const { return findChild<MetadataPill*>(objectName); }

// Makes the pills in the order they are shown and hands them to `parent`. Key and tempo are there
// even without a value, as they open the dialogs that set one; the others appear when there is
// something to tell.
QList<QWidget*> ChartViewHeader::headerPills(bool hideSample, QWidget* parent) {
  QList<QWidget*> pills;
  const Song& song = state_.song();
  const ChordNotation notation = ChordNotationScope::read(this);
  const SetlistPlayContext* context = state_.playContext();
  const std::optional<QString> key = state_.effectiveKey();
  const int semitones = state_.transposeSemitones();

  MetadataPillOptions keyPill;
  keyPill.text = chartKeyDisplay(key, semitones, notation).value_or(QStringLiteral("Key"));
  keyPill.onTap = [this] { runDetached(&state_, QStringLiteral("chart key dialog"), state_.openKeyDialog()); };
  keyPill.tooltip = context ? QStringLiteral("Key for this setlist") : QStringLiteral("Change key");
  keyPill.tooltipShortcut = QStringLiteral("K");
  // A chart without chords can do without a key, so it gets no warning.
  if (!key && state_.parsed()->hasChords()) keyPill.warning = QStringLiteral("No key set - tap to set the key");
  if (context) keyPill.valueMark = chartSetlistKeyMark(key, semitones, notation);
  auto* keyView = new MetadataPill(std::move(keyPill), parent);
  keyView->setObjectName(QStringLiteral("chart-key"));
  pills << keyView;

  MetadataPillOptions tempoPill;
  const std::optional<qint64> tempo = state_.effectiveTempo();
  tempoPill.text = tempo ? QStringLiteral("%1 bpm").arg(*tempo) : QStringLiteral("Tempo");
  tempoPill.onTap = [this] { runDetached(&state_, QStringLiteral("chart tempo dialog"), state_.openTempoDialog()); };
  tempoPill.tooltip = context ? QStringLiteral("Tempo for this setlist") : QStringLiteral("Tap tempo trainer");
  tempoPill.tooltipShortcut = QStringLiteral("T");
  if (!tempo) tempoPill.warning = QStringLiteral("No tempo set - tap to open the tempo trainer");
  if (context) {
    if (const std::optional<SetlistEntry> saved = context->savedEntry(); saved && saved->tempoOverride) {
      // The null entry leaves the setlist's override out of the lookup, which gives the tempo the
      // song has by itself. The mark shows it beside the setlist's value, and leaves it out when
      // the song has none.
      const std::optional<qint64> own =
          resolveEffectiveTempo(static_cast<const SetlistEntry*>(nullptr), song.tempo, *state_.originalParsed());
      SetlistValueMark mark;
      mark.setlistValue = QStringLiteral("%1 bpm").arg(tempo.value_or(0));
      if (own) mark.songValue = QString::number(*own);
      tempoPill.valueMark = mark;
    }
  }
  auto* tempoView = new MetadataPill(std::move(tempoPill), parent);
  tempoView->setObjectName(QStringLiteral("chart-tempo"));
  pills << tempoView;

  const ChordDiagramInstrument shown = state_.displayedInstrument();
  const bool guitarShown = shown == ChordDiagramInstrument::guitar;
  QString capoSuffix;
  // On guitar the suffix names the chord shapes, as in "Guitar capo 2 · G shapes". On another
  // instrument it says that the capo does not apply there, and the pill is muted below.
  if (guitarShown) {
    if (const std::optional<QString> shapes = state_.shapeKey()) {
      capoSuffix = QStringLiteral(" · ") + *shapes + QStringLiteral(" shapes");
    }
  } else {
    capoSuffix = QStringLiteral(" · not on ") + instrumentShortName(shown);
  }
  std::optional<SetlistValueMark> capoMark;
  const int declared = state_.declaredCapo();
  // The mark appears inside a setlist when the capo differs from the one the chart declares. A
  // declared capo of 0 is left out of it.
  if (context && state_.capoFret() != declared) {
    SetlistValueMark mark;
    mark.setlistValue = QString::number(state_.capoFret());
    if (declared != 0) mark.songValue = QString::number(declared);
    mark.prefix = QStringLiteral("Guitar capo ");
    mark.suffix = capoSuffix;
    capoMark = mark;
  }
  // The mark alone is reason enough for the pill: a song that declares capo 3 and is played with 0
  // in the setlist still has to show that difference.
  if (state_.capoFret() != 0 || capoMark) {
    MetadataPillOptions capoPill;
    capoPill.text = QStringLiteral("Guitar capo %1").arg(state_.capoFret()) + capoSuffix;
    capoPill.valueMark = capoMark;
    capoPill.muted = !guitarShown;
    auto* capoView = new MetadataPill(std::move(capoPill), parent);
    capoView->setObjectName(QStringLiteral("chart-capo"));
    pills << capoView;
  }
  const bool ukeShown = shown == ChordDiagramInstrument::ukulele || shown == ChordDiagramInstrument::ukuleleBaritone;
  // This pill shows displayCapo(), the capo of the instrument on display, whereas the pill above
  // shows the guitar's capoFret().
  if (ukeShown && state_.displayCapo() != 0) {
    MetadataPillOptions ukePill;
    ukePill.text = QStringLiteral("Uke capo %1 · not saved").arg(state_.displayCapo());
    auto* ukeView = new MetadataPill(std::move(ukePill), parent);
    ukeView->setObjectName(QStringLiteral("chart-instrument-capo"));
    pills << ukeView;
  }
  std::optional<QString> duration;
  // The song's own duration wins over the one written in the chart. Written text that cannot be
  // parsed is shown as it stands rather than dropped.
  if (song.durationSeconds) {
    duration = formatDurationSeconds(*song.durationSeconds);
  } else if (const QString* written = state_.originalParsed()->metadata().get(QStringLiteral("duration"))) {
    const std::optional<int> seconds = parseDurationSeconds(*written);
    duration = seconds ? formatDurationSeconds(*seconds) : *written;
  }
  if (duration) {
    MetadataPillOptions durationPill;
    durationPill.text = *duration;
    auto* durationView = new MetadataPill(std::move(durationPill), parent);
    durationView->setObjectName(QStringLiteral("chart-duration"));
    pills << durationView;
  }
  const SongTagDisplay& tags = state_.tagDisplay();
  for (qsizetype i = 0; i < tags.tags().size(); ++i) {
    const QString& tag = tags.tags().at(i);
    // rebuild() asks for this when the row is too narrow, and has taken the pill's width off the
    // reserve.
    if (hideSample && tag == u"Sample") continue;
    MetadataPillOptions tagPill;
    tagPill.text = tag;
    // 9 is treated as no colour: a tag without an entry gets it as the default, and it leaves
    // tagColor unset. rebuild() tests for the same number.
    const int color = tags.colors().value(i, 9);
    if (color != 9) tagPill.tagColor = color;
    auto* tagView = new MetadataPill(std::move(tagPill), parent);
    tagView->setObjectName(QStringLiteral("chart-tag"));
    pills << tagView;
  }
  return pills;
}

QWidget* ChartViewHeader::sequenceCluster(const QString& label, const std::optional<QString>& next, bool showArrows,
                                          QWidget* parent) {
  auto* cluster = new QWidget(parent);
  cluster->setObjectName(QStringLiteral("chartSequenceCluster"));
  auto* row = new QHBoxLayout(cluster);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The arrow callbacks hold a reference to this object, so it has to outlive the buttons.
  SetlistPlaythrough& playthrough = state_.playthrough();
  if (showArrows) {
    row->addWidget(chartFlatButton(
        QStringLiteral("‹"), QStringLiteral("chartPreviousSong"),
        playthrough.hasPrevious() ? std::function<void()>([&playthrough] { playthrough.goPrevious(); }) : nullptr,
        QStringLiteral("Previous song"), altCombo(QStringLiteral("Left")), cluster));
  }
  auto* position = new QWidget(cluster);
  position->setObjectName(QStringLiteral("chartSequencePosition"));
  setShortcutTooltip(position, {.message = label});
  auto* positionRow = new QHBoxLayout(position);
  positionRow->setContentsMargins(0, 0, 0, 0);
  auto* counter = plainLabel(label, position);
  counter->setObjectName(QStringLiteral("chartSequenceCounter"));
  counter->setFont(chartSizedFont(font(), 12.5, QFont::DemiBold));
  QPalette palette = counter->palette();
  palette.setColor(QPalette::WindowText, themeForPainting(this).scheme.onSurfaceVariant);
  counter->setPalette(palette);
  positionRow->addWidget(counter);
  row->addWidget(position);
  if (showArrows) {
    row->addWidget(chartFlatButton(
        QStringLiteral("›"), QStringLiteral("chartNextSong"),
        playthrough.hasNext() ? std::function<void()>([&playthrough] { playthrough.goNext(); }) : nullptr,
        QStringLiteral("Next song"), altCombo(QStringLiteral("Right")), cluster));
  }
  if (next) {
    row->addSpacing(4);
    auto* upcoming = plainLabel(*next + QStringLiteral(" next"), cluster);
    upcoming->setObjectName(QStringLiteral("chartSequenceNext"));
    QFont italic = chartSizedFont(font(), kChartControlTextSize, QFont::Normal);
    italic.setItalic(true);
    upcoming->setFont(italic);
    upcoming->setPalette(palette);
    setShortcutTooltip(upcoming, {.message = *next + QStringLiteral(" next")});
    row->addWidget(upcoming, 1);
  }
  // The shown text: the label when it fits, else without blanks, else none
  // (the target keeps the full label as its tooltip).
  const double arrows = showArrows ? kChartArrowsWidth : 0;
  const double nextWidth = next ? controlTextWidth(*next + QStringLiteral(" next")) + 4 : 0;
  // The width of everything but the counter, kept for fitSequenceLabel(): arrows of 96 and a break
  // text of 50 with its gap of 4 give 150.
  cluster->setProperty("chartSequenceFixed", arrows + nextWidth);
  return cluster;
}

QWidget* ChartViewHeader::keyWarning(bool inMenu, QWidget* parent) {
  // No warning is needed once a key is known, or when there are no chords to transpose. The caller
  // must allow for a null result.
  if (state_.effectiveKey() || !state_.parsed()->hasChords()) return nullptr;
  auto* warning =
      new IconButton(ViewIcon::errorOutline, 13, 4.5, themeForPainting(this).scheme.onSurfaceVariant, parent);
  warning->setObjectName(QStringLiteral("chartTransposeKeyWarning"));
  setShortcutTooltip(warning, {.message = chartTransposeKeyWarningText(state_.playContext() != nullptr),
                               .shortcut = QStringLiteral("K")});
  connect(warning, &QAbstractButton::clicked, this, [this, inMenu] {
    // Inside the menu the click has to close the menu first, so that the dialog does not open
    // beneath it.
    if (inMenu) {
      (state_.services().menu ? *state_.services().menu : GlobalMenuController::instance()).close();
    }
    runDetached(&state_, QStringLiteral("chart key dialog"), state_.openKeyDialog());
  });
  return warning;
}

QWidget* ChartViewHeader::transposeCapoChips(bool inMenu, QWidget* parent) {
  // A PDF cannot be transposed, so there is no group to build. Callers test for null.
  if (state_.pdfShown()) return nullptr;
  // Made without a parent. The chip at the end takes it over when it adds it to its layout.
  auto* group = new QWidget();
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  auto* transposeBox = new QWidget(group);
  auto* transposeRow = new QHBoxLayout(transposeBox);
  transposeRow->setContentsMargins(6, 0, 6, 0);
  transposeRow->setSpacing(0);
  if (QWidget* warning = keyWarning(inMenu, transposeBox)) {
    transposeRow->addWidget(warning);
    transposeRow->addSpacing(4);
  }
  StepperControlOptions transpose;
  transpose.label = QStringLiteral("Transpose");
  // The value has its sign, which is why the field is measured with "+11", while the capo below
  // uses a plain "11".
  transpose.valueText = signedOffsetText(state_.transposeSemitones());
  transpose.onDecrement = [this] { state_.transpose(-1); };
  transpose.onIncrement = [this] { state_.transpose(1); };
  transpose.decrementTooltip = QStringLiteral("Transpose down");
  transpose.incrementTooltip = QStringLiteral("Transpose up");
  transpose.decrementKeys = QStringLiteral("Shift -");
  transpose.incrementKeys = QStringLiteral("Shift +");
  transpose.minimumValueWidth = stepperValueWidthOf(QStringLiteral("+11"));
  transpose.compact = true;
  auto* transposeStepper = new StepperControl(std::move(transpose), transposeBox);
  transposeStepper->setObjectName(QStringLiteral("chartTransposeStepper"));
  transposeRow->addWidget(transposeStepper);
  row->addWidget(transposeBox);
  row->addWidget(chartDivider(32, group));

  auto* capoBox = new QWidget(group);
  auto* capoRow = new QHBoxLayout(capoBox);
  capoRow->setContentsMargins(6, 0, 6, 0);
  const ChordDiagramInstrument shown = state_.displayedInstrument();
  StepperControlOptions capo;
  capo.label = QStringLiteral("Capo");
  capo.valueText = QString::number(state_.displayCapo());
  capo.decrementTooltip = chartCapoTooltip(shown, QStringLiteral("down"));
  capo.incrementTooltip = chartCapoTooltip(shown, QStringLiteral("up"));
  capo.decrementKeys = QStringLiteral("Ctrl -");
  capo.incrementKeys = QStringLiteral("Ctrl +");
  capo.minimumValueWidth = stepperValueWidthOf(QStringLiteral("11"));
  capo.compact = true;
  capo.disabledReason = chartDisabledCapoTooltip(shown);
  // With a reason set, the stepper gets no callbacks, so a capo that does not apply to this
  // instrument cannot be changed here.
  if (!capo.disabledReason) {
    capo.onDecrement = [this] { state_.changeCapo(-1); };
    capo.onIncrement = [this] { state_.changeCapo(1); };
  }
  auto* capoStepper = new StepperControl(std::move(capo), capoBox);
  capoStepper->setObjectName(QStringLiteral("chartCapoStepper"));
  capoRow->addWidget(capoStepper);
  row->addWidget(capoBox);
  row->addWidget(chartDivider(32, group));

  auto* help = new HelpGlyph(
      QStringLiteral("Capo and transpose"),
      [this] { runDetached(&state_, QStringLiteral("capo help"), state_.openCapoHelp()); }, 14, group);
  help->setObjectName(QStringLiteral("capoHelp"));
  help->setFixedWidth(28);
  row->addWidget(help);
  // In the menu the save control is left out: when the steppers fold away, rebuild() keeps a
  // compact one in the header.
  if (!inMenu) {
    row->addWidget(chartDivider(32, group));
    row->addWidget(saveControl(false, group));
  }
  auto* chip = new ChartControlChip(group, parent);
  chip->setObjectName(inMenu ? QStringLiteral("chartMenuControlGroup") : QStringLiteral("chartControlGroup"));
  return chip;
}

QWidget* ChartViewHeader::saveControl(bool compact, QWidget* parent) {
  const bool dirty = state_.transposeCapoDirty();
  const bool maySave = state_.canSaveTransposeCapo();
  const bool setlist = state_.playContext() != nullptr;
  // Only a setlist can lock the control. For a song outside a setlist, `maySave` is not
  // considered, and a change is enough to make the control active.
  const bool locked = setlist && !maySave;
  const bool active = dirty && (!setlist || maySave);
  const ChartSaveControl::Look look = locked   ? ChartSaveControl::Look::locked
                                      : active ? ChartSaveControl::Look::active
                                               : ChartSaveControl::Look::saved;
  const QString label = locked   ? QStringLiteral("Not saved")
                        : active ? (setlist ? QStringLiteral("Save to setlist") : QStringLiteral("Save to song"))
                                 : QStringLiteral("Saved");
  auto* control = new ChartSaveControl(look, label, compact, static_cast<int>(std::ceil(saveWidth())), parent);
  // A locked control stays enabled so that a click can explain why nothing is saved. The saved
  // look is disabled, as there is nothing to do.
  control->setEnabled(locked || active);
  setShortcutTooltip(control, {.message = state_.saveTransposeCapoTooltip(),
                               .shortcut = active ? primaryCombo(QStringLiteral("S")) : QString()});
  connect(control, &QAbstractButton::clicked, this, [this, locked] {
    if (locked) {
      state_.capoMessage(QStringLiteral("Only a Manager or Contributor can save to this setlist"));
    } else {
      runDetached(&state_, QStringLiteral("save transpose/capo"), state_.saveTransposeCapo());
    }
  });
  return control;
}

// Makes the whole row anew for the given width; nothing is updated in place. The order matters:
// the fold comes first, then the pills and controls, then the controls' maximum width, and the
// sequence label last.
void ChartViewHeader::rebuild(int width) {
  // The pills and chips read the theme as they are made, before the row takes them.
  const BuildingFor building(this);
  auto* row = static_cast<QHBoxLayout*>(layout());
  while (QLayoutItem* item = row->takeAt(0)) {
    // A rebuild can be set off by a click on one of these widgets. deleteLater() lets that click
    // finish before its sender goes. The layout item is no widget and, once taken out, has to be
    // deleted by hand.
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  // Both would otherwise point to widgets that are waiting to be deleted.
  pills_ = nullptr;
  controls_ = nullptr;
  const ChartControlLayout fold = controlLayout();
  const std::optional<QString> label = positionLabel();
  const bool steppersInline = fold.fold != ChartControlFold::steppers;
  const int inner = width - 2 * kHorizontalPadding;

  double reserve = steppersInline ? saveWidth() + 8 + (label ? 8 : 0) : 32 + (label ? 4 : 0);
  reserve += 40;
  if (label) reserve += sequenceTextWidth(*label);
  // How far the controls, the gap and the pill reserve together exceed the inner width. With a
  // reserve of 200 and an inner width of 340 that is 200 + 10 + 150 - 340 = 20.
  double overflow = reserve + kChartHeaderGap + kChartPillReserve - inner;
  // The Sample tag is given up only when a position has to be shown, the steppers are already
  // folded and there is still too little room.
  const bool hideSample =
      label && !steppersInline && overflow > 0 && state_.tagDisplay().tags().contains(QStringLiteral("Sample"));
  double pillReserve = kChartPillReserve;
  if (hideSample) {
    double sample = sequenceTextWidth(QStringLiteral("Sample"), kChartControlTextSize) + 22;
    if (state_.bandTags().colorOf(QStringLiteral("Sample")) != 9) sample += 13;
    // The pills give up no more than the hidden pill frees. With 20 too much and a Sample pill of
    // 60, the reserve falls from 150 to 130, and the controls gain those 20.
    overflow = std::min(overflow, sample);
    pillReserve = std::max(0.0, kChartPillReserve - overflow);
  }

  auto* pillRow = new QWidget();
  pillRow->setObjectName(QStringLiteral("chartHeaderPills"));
  auto* pillLayout = new QHBoxLayout(pillRow);
  pillLayout->setContentsMargins(0, 0, 0, 0);
  pillLayout->setSpacing(kChartPillGap);
  for (QWidget* pillView : headerPills(hideSample, pillRow)) pillLayout->addWidget(pillView);
  pillRow->adjustSize();
  pills_ = new ChartHeaderPillsViewport(pillRow, this);
  pills_->setFixedHeight(std::max(pillRow->sizeHint().height(), 24));
  // The stretch lets the pills take the width the controls leave over; what does not fit can be
  // scrolled.
  row->addWidget(pills_, 1);

  controls_ = new QWidget(this);
  controls_->setObjectName(QStringLiteral("chartInlineControls"));
  auto* controlRow = new QHBoxLayout(controls_);
  controlRow->setContentsMargins(0, 0, 0, 0);
  controlRow->setSpacing(steppersInline ? 8 : 0);
  if (label) {
    const SetlistPlayContext* context = state_.playContext();
    // The arrows are in the header while nothing is folded. In the other cases menuPager() offers
    // them in the menu.
    QWidget* cluster = sequenceCluster(*label, context ? context->upcomingBreakLabel() : std::nullopt,
                                       fold.fold == ChartControlFold::none, controls_);
    if (!steppersInline) cluster->setContentsMargins(0, 0, 4, 0);
    controlRow->addWidget(cluster, 0);
  }
  if (steppersInline) {
    if (QWidget* chips = transposeCapoChips(false, controls_)) controlRow->addWidget(chips);
  }
  // The save control normally sits inside the stepper group. When that group is folded away or not
  // built for a PDF, it gets a chip of its own, compact in the folded case.
  if (!steppersInline || state_.pdfShown()) {
    auto* chip = new ChartControlChip(saveControl(!steppersInline, nullptr), controls_);
    controlRow->addWidget(chip);
  }
  if (steppersInline && !state_.pdfShown())
    controlRow->addWidget(chartDivider(22, controls_, QStringLiteral("chartControlSeparator")));
  MetronomeToggleOptions toggle;
  toggle.activeColor = themeForPainting(this).scheme.primary;
  toggle.style = kChartViewMetronomeToggleStyle;
  controlRow->addWidget(state_.metronome().buildMetronomeToggle(toggle, controls_));
  if (fold.roomy) {
    QWidget* settings = state_.metronome().buildMetronomeSettings(
        [this] {
          runDetached(&state_, QStringLiteral("chord help instruments"), state_.reloadChordHelpInstrumentsEnabled());
        },
        controls_);
    settings->setObjectName(QStringLiteral("chartMetronomeSettings"));
    controlRow->addWidget(settings);
  }
  // Keeps the pills' reserve free however wide the controls would like to be. The lower bound
  // avoids a negative width in a very narrow header.
  controls_->setMaximumWidth(std::max(0, static_cast<int>(inner - kChartHeaderGap - pillReserve)));
  row->addWidget(controls_, 0);
  // Must follow the lines above: it reads the maximum width just set and the size of each control.
  fitSequenceLabel();
}

void ChartViewHeader::fitSequenceLabel() {
  auto* cluster = controls_ ? controls_->findChild<QWidget*>(QStringLiteral("chartSequenceCluster")) : nullptr;
  const std::optional<QString> label = positionLabel();
  // Without a cluster or a label there is nothing to fit, and the lookups below would find no
  // counter.
  if (!cluster || !label) return;
  auto* counter = cluster->findChild<QLabel*>(QStringLiteral("chartSequenceCounter"));
  auto* position = cluster->findChild<QWidget*>(QStringLiteral("chartSequencePosition"));
  // The cluster's width is what is left of the controls' width after the
  // other controls.
  int others = 0;
  for (QWidget* child : controls_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child != cluster && !child->isHidden()) others += child->sizeHint().width();
  }
  // There is one gap fewer than there are items: 4 items with a spacing of 8 take up 24.
  const int spacing = controls_->layout()->spacing() * std::max(0, static_cast<int>(controls_->layout()->count()) - 1);
  // Uses the maximum width and the size hints, since the new controls have not been laid out yet
  // and have no real widths.
  const double width = std::min<double>(controls_->maximumWidth(), QWIDGETSIZE_MAX) - others - spacing;
  const double room = std::max(0.0, width - cluster->property("chartSequenceFixed").toDouble());
  QString shown;
  if (sequenceTextWidth(*label) <= room) {
    // The second try drops the blanks, so that "3 / 12" becomes "3/12". If that is too wide as
    // well, `shown` stays empty.
    shown = *label;
  } else if (QString tight = QString(*label).remove(u' '); sequenceTextWidth(tight) <= room) {
    shown = tight;
  }
  counter->setText(shown);
  counter->setVisible(!shown.isEmpty());
  if (shown.isEmpty()) {
    // With no text the position still keeps an area of up to 24 by 24, so its tooltip can be
    // reached.
    position->setFixedSize(static_cast<int>(std::min(24.0, room)), 24);
  } else {
    // Lifts a fixed size set by an earlier call, which would otherwise keep the label squeezed.
    position->setMinimumSize(0, 0);
    position->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

// The buttons have the same object names as the arrows in the header. The two do not meet in a
// layout: the header has its arrows when nothing is folded, and this pager is made when something
// is.
QWidget* ChartViewHeader::menuPager(QWidget* parent) {
  auto* pager = new QWidget(parent);
  pager->setObjectName(QStringLiteral("chartMenuPager"));
  auto* row = new QHBoxLayout(pager);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  SetlistPlaythrough& playthrough = state_.playthrough();
  row->addWidget(chartFlatButton(
      QStringLiteral("‹ Previous"), QStringLiteral("chartPreviousSong"),
      playthrough.hasPrevious() ? std::function<void()>([&playthrough] { playthrough.goPrevious(); }) : nullptr,
      QStringLiteral("Previous song"), altCombo(QStringLiteral("Left")), pager));
  row->addWidget(chartDivider(24, pager));
  row->addWidget(
      chartFlatButton(QStringLiteral("Next ›"), QStringLiteral("chartNextSong"),
                      playthrough.hasNext() ? std::function<void()>([&playthrough] { playthrough.goNext(); }) : nullptr,
                      QStringLiteral("Next song"), altCombo(QStringLiteral("Right")), pager));
  return pager;
}

QWidget* ChartViewHeader::pinnedMenuControls(QWidget* parent) {
  const ChartControlFold fold = controlLayout().fold;
  const std::optional<QString> label = positionLabel();
  const bool steppersInMenu = fold == ChartControlFold::steppers && !state_.pdfShown();
  // Null tells the menu that there is nothing to pin. Without a label there is no pager to offer,
  // and without folded steppers there are no chips.
  if ((fold == ChartControlFold::none || !label) && !steppersInMenu) return nullptr;
  auto* column = new QWidget(parent);
  column->setObjectName(QStringLiteral("chartPinnedMenuControls"));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  // Any fold takes the arrows out of the header, so the pager is shown for each of them. The
  // steppers join it just for the fold that removes them.
  if (fold != ChartControlFold::none && label) layout->addWidget(menuPager(column), 0, Qt::AlignHCenter);
  if (steppersInMenu) {
    if (QWidget* chips = transposeCapoChips(true, column)) layout->addWidget(chips);
  }
  return column;
}

}  // namespace qv::detail
