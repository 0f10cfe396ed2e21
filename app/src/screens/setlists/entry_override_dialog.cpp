/*
 * Edits the key, capo and tempo overrides of one setlist entry. The dialog's controls change
 * EntryOverrideModel and then call refresh(), which redraws the rows from the model, so the model
 * alone decides what counts as an override. A row without an override hides its reset button.
 * Saving reads the model's result() and closes with it; cancelling closes with nothing.
 */
#include "screens/setlists/entry_override_dialog.h"

#include "chordpro/chord.h"
#include "chordpro/notation.h"
#include "reading/effective_song_key.h"
#include "screens/editor/tempo_field.h"
#include "ui/dialog_route.h"
#include "ui/foundation/plain_text.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/qv_dialog.h"
#include "ui/setlist_value_mark.h"
#include "ui/stepper_control.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

namespace qv {

namespace {

// The range bounds the stepper and the saved value, not the typing: the field may hold 5 for a
// while, and resultTempo() then gives 20.
constexpr int kTempoMin = 20;
constexpr int kTempoMax = 300;
constexpr int kTempoStart = 120;
constexpr qint64 kCapoMax = 11;
constexpr qreal kValueSize = 13;
constexpr qreal kButtonSize = 17;

}  // namespace

// songKey_ is computed from the member song_, which works because song_ is declared before it; the
// parameter has been moved from by then.
EntryOverrideModel::EntryOverrideModel(SetlistEntry entry, SongSummary song)
    : entry_(std::move(entry)), song_(std::move(song)), songKey_(effectiveSongKey(song_)) {
  // The key is kept as a distance from the song's key, not as a name, so a step is an addition and
  // a reset is 0.
  keyOffset_ = signedTransposeOffset(songKey_, entry_.keyOverride);
  // A stored capo out of range is pulled in, so 14 opens as 11.
  if (entry_.capoOverride) capo_ = std::clamp<qint64>(*entry_.capoOverride, 0, kCapoMax);
  // The field opens with the tempo in force: the override, else the song's own. Leaving the song's
  // own untouched saves no override, since resultTempo() compares with it.
  const std::optional<qint64> tempo = entry_.tempoOverride ? entry_.tempoOverride : song_.tempo;
  tempoText_ = tempo ? QString::number(*tempo) : QString();
}

std::optional<QString> EntryOverrideModel::resultKey() const {
  if (keyOffset_ == 0 || !songKey_) return std::nullopt;
  return transposeKey(*songKey_, keyOffset_);
}

// Spaces around the number are allowed; an empty text, "96.5" or "96x" gives none.
std::optional<int> EntryOverrideModel::typedTempo() const {
  bool ok = false;
  const int value = tempoText_.trimmed().toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<qint64> EntryOverrideModel::resultTempo() const {
  const std::optional<int> typed = typedTempo();
  // Compared before clamping, so a song at 310 left at 310 gets no override instead of one at 300.
  if (!typed || (song_.tempo && *typed == *song_.tempo)) return std::nullopt;
  return std::clamp(*typed, kTempoMin, kTempoMax);
}

// Only the sign of delta counts; each call moves one step. Upwards it goes none, 0, 1 and so on to
// 11, where it stays; downwards 1, 0, none. None and 0 differ: 0 is an override of its own.
void EntryOverrideModel::changeCapo(int delta) {
  if (delta > 0) {
    capo_ = capo_ ? std::clamp<qint64>(*capo_ + 1, 0, kCapoMax) : 0;
  } else if (!capo_ || *capo_ == 0) {
    capo_.reset();
  } else {
    capo_ = *capo_ - 1;
  }
}

void EntryOverrideModel::stepTempo(int delta) {
  // Text that is no number starts at 120 in either direction. Otherwise the sum is clamped: 300
  // plus 1 stays 300, and 5 plus 1 jumps to 20.
  const std::optional<int> typed = typedTempo();
  tempoText_ = QString::number(typed ? std::clamp(*typed + delta, kTempoMin, kTempoMax) : kTempoStart);
}

// Without a song tempo the field becomes empty, which resultTempo() reads as no override.
void EntryOverrideModel::resetTempo() { tempoText_ = song_.tempo ? QString::number(*song_.tempo) : QString(); }

QString EntryOverrideModel::caption(const QString& displayedSongKey) const {
  QStringList values;
  if (songKey_) values << displayedSongKey;
  // A capo of 0 is left out, like a missing one.
  if (song_.capo && *song_.capo > 0) values << QStringLiteral("Capo ") + QString::number(*song_.capo);
  if (song_.tempo) values << QString::number(*song_.tempo) + QStringLiteral(" bpm");
  if (values.isEmpty()) return QStringLiteral("In this setlist only · the song is not changed");
  return QStringLiteral("In this setlist only · the song keeps ") + values.join(QStringLiteral(", "));
}

SetlistEntry EntryOverrideModel::result() const {
  return entry_.copyWith({.keyOverride = resultKey(), .tempoOverride = resultTempo(), .capoOverride = capo_});
}

OverrideKeyMark::OverrideKeyMark(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("override-key-mark"));
  setMinimumHeight(20);
}

void OverrideKeyMark::setRuns(std::vector<StyledRun> runs) {
  runs_ = std::move(runs);
  update();
}

void OverrideKeyMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The whole width is needed before the first run is drawn, so the runs are measured in a pass of
  // their own.
  qreal width = 0;
  for (const StyledRun& run : runs_) width += QFontMetricsF(fontOf(run)).horizontalAdvance(run.text);
  // A 60 wide line in a 100 wide widget starts at 20. A line wider than the widget starts left of
  // 0 and is cut on both sides alike.
  qreal x = (this->width() - width) / 2;
  for (const StyledRun& run : runs_) {
    const QFont font = fontOf(run);
    painter.setFont(font);
    painter.setPen(run.style.color);
    const QFontMetricsF metrics(font);
    // Centres by font height: with height 20, ascent 12 and descent 4 the baseline is 14, and the
    // text fills 2 to 18.
    painter.drawText(QPointF(x, (height() + metrics.ascent() - metrics.descent()) / 2), run.text);
    x += metrics.horizontalAdvance(run.text);
  }
}

// Used for measuring and for drawing alike; a font that differed between the two would put the
// line off centre.
QFont OverrideKeyMark::fontOf(const StyledRun& run) const {
  QFont font = run.style.font(this->font());
  font.setStrikeOut(run.struckOut);
  return font;
}

namespace {

class EntryOverrideBody final : public QWidget {
 public:
  EntryOverrideBody(EntryOverrideModel model, QWidget* context) : model_(std::move(model)) {
    // Read from context, since the body has no parent yet from which to take the notation.
    notation_ = ChordNotationScope::read(context);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    caption_ = plainLabel(model_.caption(displayed(model_.songKey())));
    caption_->setObjectName(QStringLiteral("override-caption"));
    caption_->setWordWrap(true);
    column->addWidget(caption_);
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    const int valueWidth = tempoFieldMetrics(TempoFieldSize::row).width;

    keyMark_ = new OverrideKeyMark;
    keyMark_->setFixedWidth(valueWidth);
    const bool keyed = model_.songKey().has_value();
    const QString noKey = QStringLiteral("Set the song's key first");
    // Without a song key there is nothing to transpose from: both buttons get no action, and their
    // tooltips tell the reason.
    key_ = new StepperControl(
        stepper(keyed ? QStringLiteral("Key down") : noKey, keyed ? QStringLiteral("Key up") : noKey,
                keyed ? std::function<void()>([this] { changeKey(-1); }) : nullptr,
                keyed ? std::function<void()>([this] { changeKey(1); }) : nullptr, keyMark_, valueWidth));
    capo_ = new StepperControl(stepper(
        QStringLiteral("Capo down"), QStringLiteral("Capo up"), [this] { changeCapo(-1); }, [this] { changeCapo(1); },
        nullptr, valueWidth));
    TempoFieldOptions field;
    field.size = TempoFieldSize::row;
    field.selectAllOnFocus = true;
    field.onChanged = [this](const QString& text) {
      model_.setTempoText(text);
      refresh();
    };
    field.onSubmitted = [this] {
      // Looked up on each submit, because onSave is assigned only after the constructor has run.
      if (onSave) onSave();
    };
    tempo_ = new TempoField(field);
    tempo_->setObjectName(QStringLiteral("override-tempo"));
    tempo_->setText(model_.tempoText());
    auto* tempoStepper = new StepperControl(stepper(
        QStringLiteral("Tempo down"), QStringLiteral("Tempo up"), [this] { stepTempo(-1); }, [this] { stepTempo(1); },
        tempo_, valueWidth));
    addRow(grid, 0, QStringLiteral("Key"), key_,
           resetKey_ = resetButton(QStringLiteral("Back to the song's key"), [this] {
             model_.resetKey();
             refresh();
           }));
    addRow(grid, 1, QStringLiteral("Capo"), capo_,
           resetCapo_ = resetButton(QStringLiteral("Back to the song's capo"), [this] {
             model_.resetCapo();
             refresh();
           }));
    addRow(grid, 2, QStringLiteral("Tempo"), tempoStepper,
           resetTempo_ = resetButton(QStringLiteral("Back to the song's tempo"), [this] {
             model_.resetTempo();
             setTempoText(model_.tempoText());
           }));
    watchTheme(this, [this](const AppTheme& theme) {
      applyTextStyle(caption_, theme.text.bodySmall.withColor(theme.scheme.onSurfaceVariant));
      refresh();
    });
  }

  EntryOverrideModel& model() { return model_; }
  TempoField* tempoField() const { return tempo_; }
  OverrideKeyMark* keyMark() const { return keyMark_; }
  StepperControl* capoStepper() const { return capo_; }
  std::function<void()> onSave;

  void focusTempo() {
    tempo_->setFocus(Qt::OtherFocusReason);
    tempo_->selectAll();
  }

 private:
  QString displayed(const std::optional<QString>& key) const {
    return key ? displayKey(*key, notation_) : QStringLiteral("—");
  }

  StepperControlOptions stepper(QString down, QString up, std::function<void()> decrement,
                                std::function<void()> increment, QWidget* view, int width) {
    StepperControlOptions options;
    options.onDecrement = std::move(decrement);
    options.onIncrement = std::move(increment);
    options.decrementTooltip = std::move(down);
    options.incrementTooltip = std::move(up);
    options.valueView = view;
    options.minimumValueWidth = width;
    options.fontSize = kValueSize;
    options.iconSize = kButtonSize;
    return options;
  }

  IconButton* resetButton(QString tooltip, std::function<void()> reset) {
    auto* button = new IconButton(ViewIcon::restartAlt, 18, 4);
    button->setToolTip(tooltip);
    QObject::connect(button, &QAbstractButton::clicked, this, [reset = std::move(reset)] { reset(); });
    // Its room stays while it is hidden.
    QSizePolicy keep = button->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    button->setSizePolicy(keep);
    return button;
  }

  void addRow(QGridLayout* grid, int row, const QString& label, QWidget* control, QWidget* reset) {
    QLabel* text = plainLabel(label);
    watchTheme(text, [text](const AppTheme& theme) {
      applyTextStyle(text, theme.text.bodySmall.withColor(theme.scheme.onSurfaceVariant));
    });
    grid->addWidget(text, row, 0);
    grid->addWidget(control, row, 1);
    grid->addWidget(reset, row, 2);
  }

  void changeKey(int delta) {
    if (!model_.songKey()) return;
    model_.changeKeyOffset(delta);
    refresh();
  }

  void changeCapo(int delta) {
    model_.changeCapo(delta);
    refresh();
  }

  void stepTempo(int delta) {
    model_.stepTempo(delta);
    setTempoText(model_.tempoText());
  }

  // Sets the field and the model, so both agree whether or not the field reports a text set by
  // code.
  void setTempoText(const QString& text) {
    tempo_->setText(text);
    tempo_->setCursorPosition(static_cast<int>(text.size()));
    model_.setTempoText(text);
    refresh();
  }

  // resetTempo_ is the last widget the constructor makes, so once it is set the other rows'
  // pointers are too.
  void refresh() {
    // The field reports its first text while the rows are still being made.
    if (!resetTempo_) return;
    const AppTheme& theme = themeForPainting(this);
    const TextStyle base = TextStyle{.size = kValueSize, .color = theme.scheme.onSurfaceVariant};
    const std::optional<QString> result = model_.resultKey();
    if (result) {
      SetlistValueMark mark{displayed(result), displayed(model_.songKey()), {}, {}};
      keyMark_->setRuns(mark.span(base, theme.accent()));
    } else {
      keyMark_->setRuns({StyledRun{displayed(model_.songKey()), base.withColor(theme.scheme.onSurface)}});
    }
    resetKey_->setVisible(result.has_value());
    const std::optional<qint64> capo = model_.capo();
    capo_->setValueText(capo ? QStringLiteral("Capo ") + QString::number(*capo) : QStringLiteral("As charted"));
    // None is the lowest step, below 0, so the down button stays enabled at 0 and stops only at
    // none.
    capo_->decrementButton()->setEnabled(capo.has_value());
    capo_->incrementButton()->setEnabled(!capo || *capo < kCapoMax);
    resetCapo_->setVisible(capo.has_value());
    tempo_->setTextColor(model_.resultTempo() ? std::optional<QColor>(theme.accent()) : std::nullopt);
    resetTempo_->setVisible(model_.resultTempo().has_value());
  }

  EntryOverrideModel model_;
  ChordNotation notation_;
  QLabel* caption_ = nullptr;
  OverrideKeyMark* keyMark_ = nullptr;
  StepperControl* key_ = nullptr;
  StepperControl* capo_ = nullptr;
  TempoField* tempo_ = nullptr;
  IconButton* resetKey_ = nullptr;
  IconButton* resetCapo_ = nullptr;
  IconButton* resetTempo_ = nullptr;
};

}  // namespace

QCoro::Task<std::optional<SetlistEntry>> showEntryOverrideDialog(QWidget* context, SetlistEntry entry,
                                                                 SongSummary song) {
  // Copied before the song is moved into the model.
  const QString title = song.title;
  EntryOverrideModel model(std::move(entry), std::move(song));
  std::function<QWidget*(DialogCloser<SetlistEntry>)> build = [model, title,
                                                               context](DialogCloser<SetlistEntry> closer) -> QWidget* {
    auto* body = new EntryOverrideBody(model, context);
    // Shared by save and cancel, so whichever comes first closes the dialog and later presses of
    // either do nothing. It is on the heap because both handlers are copied into the spec and
    // outlive this function.
    auto closing = std::make_shared<bool>(false);
    auto save = [closer, body = QPointer<EntryOverrideBody>(body), closing] {
      if (*closing || !body) return;
      *closing = true;
      closer.close(body->model().result());
    };
    body->onSave = save;
    QvDialogSpec spec;
    spec.title = title;
    spec.content = body;
    spec.width = QvDialogWidth::hero;
    spec.titleSize = QvDialogTitleSize::standard;
    spec.onCancel = [closer, closing] {
      if (*closing) return;
      *closing = true;
      closer.dismiss();
    };
    spec.onConfirm = save;
    spec.confirmLabel = QStringLiteral("Save to setlist");
    spec.confirmTooltip = QStringLiteral("Save to setlist");
    spec.confirmKey = DialogConfirmKey::enter;
    auto* dialog = new QvDialog(spec);
    // Queued, so that the field is focused only after the dialog has been returned to the route;
    // the body may be gone by then.
    QMetaObject::invokeMethod(
        body,
        [body = QPointer<EntryOverrideBody>(body)] {
          if (body) body->focusTempo();
        },
        Qt::QueuedConnection);
    return dialog;
  };
  std::optional<SetlistEntry> result = co_await showDialogRoute<SetlistEntry>(context, build);
  co_return result;
}

}  // namespace qv
