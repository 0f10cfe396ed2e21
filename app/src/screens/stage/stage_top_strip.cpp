/*
 * Lays out the stage's controls in one row and keeps them in step with the inputs. setInputs
 * compares the new inputs with the last ones and either relabels the existing widgets or rebuilds
 * the row. Both paths end in applyFold, which resizing also calls: it hides the controls that do
 * not fit and composes the second line. The named controls live in controls_, where an absent name
 * gives null, so folding needs no knowledge of which toggles were built.
 */
#include "screens/stage/stage_top_strip.h"

#include "keyboard/key_texts.h"
#include "screens/stage/stage_glyphs.h"
#include "screens/stage/stage_text_line.h"
#include "ui/chrome/top_nav_buttons.h"
#include "ui/foundation/scope.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/metrics/text_width.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

namespace qv::detail {
namespace {

const QString kStripSeparator = QStringLiteral(" · ");

std::vector<StageTextRun> stripFactRuns(const StageStripInputs& in) {
  std::vector<StageTextRun> facts;
  // The separator goes in front of every fact but the first. Key G, capo 2 and tempo 120 read "G ·
  // Capo 2 · 120 bpm"; with capo 0 the middle fact and its separator drop out.
  const auto add = [&](QString text, bool marked) {
    if (!facts.empty()) facts.push_back({kStripSeparator, in.muted, 400});
    facts.push_back({std::move(text), marked ? in.accent : in.text, 600});
  };
  if (in.key && !in.key->isEmpty()) add(*in.key, in.keyMarked);
  if (in.capo != 0) add(QStringLiteral("Capo ") + QString::number(in.capo), in.capoMarked);
  if (in.tempo) add(QString::number(*in.tempo) + QStringLiteral(" bpm"), in.tempoMarked);
  return facts;
}

// Whether `a` and `b` differ only in what the strip's lines read.
bool sameStripControls(StageStripInputs a, const StageStripInputs& b) {
  // `a` is a copy, so its text fields can be overwritten with those of `b` and the rest compared
  // as a whole. A field added to the inputs therefore causes a rebuild unless it is also listed
  // here.
  a.title = b.title;
  a.artist = b.artist;
  a.key = b.key;
  a.keyMarked = b.keyMarked;
  a.capo = b.capo;
  a.capoMarked = b.capoMarked;
  a.tempo = b.tempo;
  a.tempoMarked = b.tempoMarked;
  // The counter has a widget of its own, so its appearing or going needs a rebuild; a change of
  // its text does not.
  if (a.counter.has_value() != b.counter.has_value()) return false;
  a.counter = b.counter;
  return a == b;
}

}  // namespace

StageTopStrip::StageTopStrip(StageStripActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("performance-top-strip"));
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(6, 4, 6, 4);
  row_->setSpacing(0);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

double StageTopStrip::counterWidth() const {
  // Also covers the time before the first setInputs, when there are no inputs to read.
  if (!inputs_ || !inputs_->counter) return 0;
  QFont font = this->font();
  // Size and weight must match the counter's label and its run in relabel, or the label is given
  // the wrong width. The text scale is handed over separately, so the font here stays unscaled.
  font.setPixelSize(13);
  font.setWeight(QFont::DemiBold);
  return measureTextWidth(*inputs_->counter, font, textScaleOf(const_cast<StageTopStrip*>(this)));
}

QString StageTopStrip::secondLine() const { return second_ ? second_->text() : QString(); }

QWidget* StageTopStrip::control(const QString& name) const { return controls_.value(name); }

void StageTopStrip::setInputs(const StageStripInputs& inputs) {
  if (inputs_ && *inputs_ == inputs) return;
  // Has to be decided before inputs_ is overwritten. The first call has nothing to compare with
  // and so rebuilds, which creates the labels that relabel writes to.
  const bool relabelOnly = inputs_ && sameStripControls(*inputs_, inputs);
  inputs_ = inputs;
  if (relabelOnly) {
    relabel();
  } else {
    rebuild();
  }
}

void StageTopStrip::relabel() {
  const StageStripInputs& in = *inputs_;
  title_->setRuns({{in.title, in.text, 600}});
  if (counterLabel_ && in.counter) {
    counterLabel_->setRuns({{*in.counter, in.muted, 600}});
    // A text line ignores its own width hint, so the layout could squeeze the counter; the fixed
    // width prevents that. A measured 31.2 becomes 33.
    counterLabel_->setFixedWidth(static_cast<int>(std::ceil(counterWidth())) + 1);
  }
  // The new texts may change the counter's width, and the second line is composed there, so
  // folding runs even when no control changed.
  applyFold();
}

QWidget* StageTopStrip::addToggle(const QString& name, QWidget* glyph, bool selected, const QString& label,
                                  const QString& shortcut, std::function<void()> action) {
  NavToggleButton::Options options;
  options.iconView = glyph;
  options.selected = selected;
  options.label = label;
  options.shortcut = shortcut;
  options.action = std::move(action);
  auto* button = new NavToggleButton(std::move(options), this);
  button->setObjectName(QStringLiteral("performance-") + name);
  // A click leaves the keyboard focus where it was.
  button->setFocusPolicy(Qt::NoFocus);
  row_->addWidget(button);
  controls_.insert(name, button);
  return button;
}

void StageTopStrip::rebuild() {
  // Everything goes and is made again: the strip is small and changes only
  // with the song or a toggle.
  while (QLayoutItem* item = row_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Later: the click that changed the strip may still be running in it.
      widget->hide();
      // The old widget lives until the event loop deletes it; without a name it cannot be found in
      // place of its successor.
      widget->setObjectName(QString());
      widget->deleteLater();
    }
    // Deletes the layout's item only; the widget is not owned by it.
    delete item;
  }
  controls_.clear();
  const StageStripInputs& in = *inputs_;

  // The action is passed by value, so actions_ keeps its own copy for the next rebuild.
  addToggle(QStringLiteral("close"), new StageGlyph(StageGlyphKind::close, in.muted), false,
            QStringLiteral("Exit Performance Mode"), QStringLiteral("Esc or F5"), actions_.close);

  auto* block = new QWidget(this);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(4, 0, 4, 0);
  column->setSpacing(0);
  title_ = new StageTextLine(15, block);
  title_->setObjectName(QStringLiteral("performance-title"));
  second_ = new StageTextLine(11, block);
  second_->setObjectName(QStringLiteral("performance-second-line"));
  column->addStretch();
  column->addWidget(title_);
  column->addWidget(second_);
  column->addStretch();
  // The title block asks for no width and, with the row's only stretch, takes what the controls
  // leave. Long titles are therefore cut instead of pushing controls out.
  block->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row_->addWidget(block, 1);

  if (in.counter) {
    counter_ = new QWidget(this);
    auto* counterRow = new QHBoxLayout(counter_);
    counterRow->setContentsMargins(12, 0, 4, 0);
    counterLabel_ = new StageTextLine(13, counter_);
    counterLabel_->setObjectName(QStringLiteral("performance-counter"));
    counterRow->addWidget(counterLabel_);
    row_->addWidget(counter_);
    controls_.insert(QStringLiteral("counter"), counter_);
  } else {
    // The old label is about to be deleted, so the pointers must not keep it; relabel tests
    // counterLabel_ before using it.
    counter_ = nullptr;
    counterLabel_ = nullptr;
  }
  if (in.hasChordsToggle) {
    addToggle(QStringLiteral("chords"), new StageGlyph(StageGlyphKind::musicNote, in.showChords ? in.accent : in.muted),
              in.showChords, QStringLiteral("Show/Hide chords"), QStringLiteral("H"), actions_.toggleChords);
  }
  if (in.textChart) {
    addToggle(QStringLiteral("comments"),
              new StageGlyph(StageGlyphKind::comment, in.showComments ? in.commentAccent : in.muted), in.showComments,
              QStringLiteral("Show/Hide comments"), QStringLiteral("C"), actions_.toggleComments);
    const QString autoFit =
        QStringLiteral(" · Auto-fit (0 / ") + primaryCombo(QStringLiteral("0")) + QStringLiteral(")");
    addToggle(QStringLiteral("smaller"), new StageGlyph(StageGlyphKind::textSmaller, in.muted), false,
              QStringLiteral("Smaller text") + autoFit, QStringLiteral("-"), actions_.smaller);
    addToggle(QStringLiteral("bigger"), new StageGlyph(StageGlyphKind::textBigger, in.muted), false,
              QStringLiteral("Bigger text") + autoFit, QStringLiteral("+"), actions_.bigger);
  }
  // Without a builder the strip has no metronome control, and folding skips the name.
  if (actions_.buildMetronomeToggle) {
    QWidget* metronome = actions_.buildMetronomeToggle(in, this);
    row_->addWidget(metronome);
    controls_.insert(QStringLiteral("metronome"), metronome);
  }
  addToggle(
      QStringLiteral("paper"),
      new StageGlyph(in.paperStage ? StageGlyphKind::moon : StageGlyphKind::sun, in.paperStage ? in.accent : in.muted),
      in.paperStage, QStringLiteral("Paper stage: white page for daylight"), QStringLiteral("P"),
      actions_.togglePaperStage);
  if (in.sidebarAvailable) {
    addToggle(QStringLiteral("sidebar"),
              new StageGlyph(in.sidebarShown ? StageGlyphKind::sidebarFilled : StageGlyphKind::sidebar,
                             in.sidebarShown ? in.accent : in.muted),
              in.sidebarShown, QStringLiteral("Show/Hide setlist"), QStringLiteral("S"), actions_.toggleSidebar);
  }
  fold_ = StripFold{};
  // Fills the new, still empty labels and applies the fold for the current width.
  relabel();
}

bool StageTopStrip::event(QEvent* event) {
  // A new text scale changes the counter's width: measure and fold again.
  if (event->type() == ScopeChangeEvent::type() && inputs_) rebuild();
  return QWidget::event(event);
}

void StageTopStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyFold();
}

void StageTopStrip::applyFold() {
  // A resize can come before the first inputs, when the row and second_ do not exist yet.
  if (!inputs_) return;
  const StageStripInputs& in = *inputs_;
  StripFoldInputs fit;
  // The controls share the width inside the strip's padding.
  fit.availableWidth = contentsRect().width();
  fit.counterWidth = counterWidth();
  fit.hasCounter = in.counter.has_value();
  fit.hasChordsToggle = in.hasChordsToggle;
  fit.textChart = in.textChart;
  fit.sidebarAvailable = in.sidebarAvailable;
  fold_ = computeStripFold(fit);
  const auto show = [this](const QString& name, bool shown) {
    // A control that was not built for these inputs gives null and is skipped. Close and the
    // sidebar toggle are not folded here, so they stay at any width.
    if (QWidget* w = controls_.value(name)) w->setVisible(shown);
  };
  show(QStringLiteral("smaller"), !fold_.textSize);
  show(QStringLiteral("bigger"), !fold_.textSize);
  show(QStringLiteral("counter"), !fold_.counter);
  show(QStringLiteral("paper"), !fold_.paperStage);
  show(QStringLiteral("metronome"), !fold_.metronome);
  show(QStringLiteral("comments"), !fold_.comments);
  show(QStringLiteral("chords"), !fold_.chords);

  std::vector<StageTextRun> facts = stripFactRuns(in);
  // A folded counter is not lost: its text moves to the front of the second line.
  const bool counterFolded = fold_.counter && in.counter;
  std::vector<StageTextRun> line;
  if (facts.empty() && !counterFolded) {
    if (!in.artist.isEmpty()) line.push_back({in.artist, in.muted, 400});
  } else {
    // With the counter "3 / 12" folded, key G and an artist, the line reads counter, G, artist,
    // with a separator between neighbours. Without facts or a folded counter, the artist stands
    // alone.
    if (counterFolded) line.push_back({*in.counter, in.muted, 600});
    if (counterFolded && !facts.empty()) line.push_back({kStripSeparator, in.muted, 400});
    line.insert(line.end(), facts.begin(), facts.end());
    if (!in.artist.isEmpty()) {
      line.push_back({kStripSeparator, in.muted, 400});
      line.push_back({in.artist, in.muted, 400});
    }
  }
  second_->setRuns(line);
  // An empty line is hidden so that the title is centred by itself between the column's stretches.
  second_->setVisible(!line.empty());
}

}  // namespace qv::detail
