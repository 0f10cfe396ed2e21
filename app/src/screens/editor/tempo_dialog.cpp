/*
 * Shows a dialog for setting a tempo by typing, stepping or tapping, and returns what was saved.
 * The values live in a TempoDialogModel inside the body widget; clicks, keys and typing change
 * that model first, then refresh() copies its state back into the widgets. Each refresh ends by
 * telling the dialog, which turns its confirm button on or off. The save destination decides which
 * controls exist: the reset button only for a setlist, the time signature everywhere but there.
 * showTempoDialog wires body, dialog and key handler together and waits for the route to close.
 */
#include "screens/editor/tempo_dialog.h"
#include "keyboard/keyboard_hints.h"
#include "keyboard/one_shot_timers.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "screens/editor/dialog_keys.h"
#include "screens/editor/tempo_field.h"
#include "ui/dialog_route.h"
#include "ui/foundation/plain_text.h"
#include "ui/keyboard/key_caps.h"
#include "ui/qv_dialog.h"
#include "ui/segmented_toggle.h"
#include "ui/stepper_control.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/theme_watch.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

// The Tap button's flash fades out over 150 ms, in five steps.
constexpr std::chrono::milliseconds kTapPulse{150};
constexpr int kTapPulseSteps = 5;
constexpr int kNarrowWindow = 600;

// The Tap button's colour: the primary darkened (HSL lightness × 0.8),
// blended towards white by 0.35 of the pulse.
QColor tapColour(const QColor& primary, qreal pulse) {
  const QColor hsl = primary.toHsl();
  const qreal lightness = std::clamp(hsl.lightnessF() * 0.8, 0.0, 1.0);
  const QColor dark = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness);
  // At full pulse t is 0.35, so a channel of 0.4 rises to 0.4 + 0.6 × 0.35 = 0.61; at pulse 0 the
  // dark colour is left as it is.
  const qreal t = 0.35 * pulse;
  return QColor::fromRgbF(dark.redF() + (1 - dark.redF()) * t, dark.greenF() + (1 - dark.greenF()) * t,
                          dark.blueF() + (1 - dark.blueF()) * t);
}

QWidget* hintRow(const std::vector<std::pair<QString, QString>>& capsAndTexts, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addStretch(1);
  // An empty cap or text is left out, so a pair can hold just one of them: an up cap alone
  // followed by a down cap with "±1" reads as one hint for both keys.
  for (const auto& [cap, text] : capsAndTexts) {
    if (!cap.isEmpty()) layout->addWidget(new KeyCap(cap, false, row));
    if (!text.isEmpty()) layout->addWidget(plainLabel(text, row));
  }
  layout->addStretch(1);
  return row;
}

class TempoDialogBody final : public QWidget {
 public:
  TempoDialogBody(TempoDialogModel model, OneShotTimers& timers, QWidget* context)
      : model_(std::move(model)), timers_(timers) {
    setObjectName(u"tempo-dialog"_s);
    const TempoSaveDestination mode = model_.destination();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (mode != TempoSaveDestination::editor) {
      QLabel* caption = plainLabel(captionText(context), this);
      caption->setObjectName(u"tempo-caption"_s);
      caption->setAlignment(Qt::AlignHCenter);
      column->addWidget(caption);
    }
    field_ = new TempoField({.bare = mode != TempoSaveDestination::editor,
                             .size = TempoFieldSize::hero,
                             .selectAllOnFocus = false,
                             .onChanged =
                                 [this](const QString& text) {
                                   // refresh() writes to the field too; without this test its own
                                   // text could come back as typing and start another refresh.
                                   if (syncing_) return;
                                   model_.onTypedBpm(text);
                                   refresh();
                                 }},
                            nullptr);
    StepperControlOptions stepper;
    stepper.valueView = field_;
    stepper.onDecrement = [this] { step(-1); };
    stepper.onIncrement = [this] { step(1); };
    stepper.decrementTooltip = u"Tempo down"_s;
    stepper.incrementTooltip = u"Tempo up"_s;
    stepper.decrementKeys = u"Down"_s;
    stepper.incrementKeys = u"Up"_s;
    stepper.minimumValueWidth = tempoFieldMetrics(TempoFieldSize::hero).width;
    auto* tempoRow = new QHBoxLayout();
    tempoRow->addStretch(1);
    auto* stepperView = new StepperControl(std::move(stepper), this);
    stepperView->setObjectName(u"tempo-stepper"_s);
    // Clicks in the dialog leave the focus in the tempo field.
    stepperView->decrementButton()->setFocusPolicy(Qt::NoFocus);
    stepperView->incrementButton()->setFocusPolicy(Qt::NoFocus);
    tempoRow->addWidget(stepperView);
    if (mode == TempoSaveDestination::setlist) {
      reset_ = new IconButton(ViewIcon::restartAlt, 18, 6, std::nullopt, this);
      reset_->setObjectName(u"tempo-reset"_s);
      setShortcutTooltip(reset_, {.message = u"Back to the song's tempo"_s});
      QObject::connect(reset_, &QAbstractButton::clicked, this, [this] {
        model_.resetTempo();
        refresh();
      });
      // Keeps the button's space while it is hidden, so the stepper doesn't shift sideways when
      // the tempo becomes overridden or is reset.
      QSizePolicy keep = reset_->sizePolicy();
      keep.setRetainSizeWhenHidden(true);
      reset_->setSizePolicy(keep);
      tempoRow->addWidget(reset_);
    }
    tempoRow->addStretch(1);
    column->addLayout(tempoRow);
    if (mode == TempoSaveDestination::editor && showKeyboardHints()) {
      column->addWidget(hintRow({{u"↑"_s, QString()}, {u"↓"_s, u"±1"_s}, {u"Shift"_s, u"±5"_s}}, this));
    }
    tap_ = new QPushButton(u"Tap"_s, this);
    tap_->setObjectName(u"tempo-tap"_s);
    tap_->setFocusPolicy(Qt::NoFocus);
    tap_->setMinimumHeight(mode == TempoSaveDestination::editor ? 48 : 36);
    setShortcutTooltip(tap_, {.message = u"Tap tempo"_s, .shortcut = u"T"_s});
    // The button paints its own centred "Tap"; this layout only sets the icon and key cap over its
    // two ends.
    auto* tapCaps = new QHBoxLayout(tap_);
    tapCaps->setContentsMargins(12, 0, 12, 0);
    if (mode == TempoSaveDestination::editor) tapCaps->addWidget(new IconView(ViewIcon::touchApp, 20, Qt::white, tap_));
    tapCaps->addStretch(1);
    tapCaps->addWidget(new KeyCap(u"T"_s, false, tap_));
    QObject::connect(tap_, &QPushButton::clicked, this, [this] { tap(); });
    column->addWidget(tap_);
    if (mode != TempoSaveDestination::setlist) {
      SegmentedToggleOptions toggle;
      toggle.labels = model_.timeSignatures();
      toggle.selectedIndex = model_.timeSignatureIndex();
      toggle.onChanged = [this](int index) {
        model_.setTimeSignatureIndex(index);
        refresh();
      };
      toggle.keyboard = SegmentedToggleKeyboard::arrows;
      toggle.tooltipMessage = u"Time signature"_s;
      toggle.tooltipKey = u"- / +"_s;
      signatures_ = new SegmentedToggle(std::move(toggle), this);
      signatures_->setObjectName(u"tempo-time-signature"_s);
      signatures_->setFocusPolicy(Qt::NoFocus);
      column->addWidget(signatures_, 0, Qt::AlignHCenter);
      column->addWidget(hintRow({{QString(), u"time signature"_s}, {u"-"_s, QString()}, {u"+"_s, QString()}}, this));
    }
    // refresh() uses field_ and tap_ without a null check, so neither the theme watch nor the
    // first refresh may come before they are built. reset_ and signatures_ can stay null and are
    // tested there.
    watchTheme(this, [this](const AppTheme&) { refresh(); });
    refresh();
    field_->setFocus(Qt::OtherFocusReason);
  }

  TempoDialogModel& model() { return model_; }
  TempoField* field() const { return field_; }
  // Called at the end of every refresh, whether or not the answer changed, so the receiver has to
  // compare. It is still empty during the constructor's refresh, which is why showTempoDialog
  // works out the first state of the confirm button itself.
  std::function<void()> onCanSaveChanged;

  // Returns true when the key was used here. Shift isn't among the modifiers turned away below,
  // because it makes the arrow steps five times larger and is needed to type a plus on many
  // layouts.
  bool handleKey(const QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress) return false;
    const bool shift = event.modifiers() & Qt::ShiftModifier;
    const bool setlist = model_.destination() == TempoSaveDestination::setlist;
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    // Stands before the auto-repeat test so that a held arrow keeps stepping. Shift+Up gives +5, a
    // plain Down -1.
    if (event.key() == Qt::Key_Up || event.key() == Qt::Key_Down) {
      step((event.key() == Qt::Key_Up ? 1 : -1) * (shift ? 5 : 1));
      return true;
    }
    // A held T is swallowed without tapping: repeats would count as taps at the keyboard's repeat
    // rate, and letting them through would offer the letter to the field. Other repeated keys are
    // left unhandled.
    if (event.isAutoRepeat()) return event.key() == Qt::Key_T;
    switch (event.key()) {
      case Qt::Key_T: tap(); return true;
      case Qt::Key_Plus:
      case Qt::Key_Equal:
        // The time signature control isn't built for a setlist, so its keys are declined there.
        if (setlist) return false;
        changeSignature(1);
        return true;
      case Qt::Key_Minus:
        if (setlist) return false;
        changeSignature(-1);
        return true;
      default: break;
    }
    if (event.key() >= Qt::Key_0 && event.key() <= Qt::Key_9) {
      typeDigit(QString(QChar(u'0' + (event.key() - Qt::Key_0))));
      return true;
    }
    return false;
  }

 private:
  QString captionText(QWidget* context) const {
    if (model_.destination() == TempoSaveDestination::song) return u"Saves to the song"_s;
    // Chosen once, while the body is built, so resizing the window later doesn't move the break.
    // At 600 pixels or more a song tempo of 120 gives "In this setlist only · the song keeps 120
    // bpm" on one line; a narrower window or no context breaks it after the dot.
    const QWidget* window = context ? context->window() : nullptr;
    const QString separator = window && window->width() >= kNarrowWindow ? u" · "_s : u" ·\n"_s;
    const QString keeps = model_.songBpm() ? u"the song keeps "_s + QString::number(*model_.songBpm()) + u" bpm"_s
                                           : u"the song has no tempo"_s;
    return u"In this setlist only"_s + separator + keeps;
  }

  void step(int delta) {
    model_.stepBpm(delta);
    refresh();
  }

  void tap() {
    pulse_ = 1;
    fadePulse();
    model_.onTap();
    refresh();
  }

  // Each timer lowers the pulse by a fifth and starts the next, so after a tap it goes 1, 0.8,
  // 0.6, 0.4, 0.2, 0 at 30 ms intervals. A tap during the fade sets it back to 1 and puts a new
  // timer in pulseTimer_.
  void fadePulse() {
    pulseTimer_ = timers_.start(kTapPulse / kTapPulseSteps, [this] {
      pulse_ = std::max(0.0, pulse_ - 1.0 / kTapPulseSteps);
      // Taking away 0.2 five times can leave a tiny remainder instead of zero, which would start
      // one more timer.
      if (pulse_ < 1e-6) pulse_ = 0;
      refresh();
      if (pulse_ > 0) fadePulse();
    });
  }

  void changeSignature(int delta) {
    model_.changeTimeSignature(delta);
    refresh();
  }

  void typeDigit(const QString& digit) {
    // With the focus in the field the digit is added to what is there. Otherwise it starts a new
    // number: 7 replaces the old text, and the cursor goes behind it for the next digit. syncing_
    // is false here, so the change counts as typing.
    if (field_->hasFocus()) {
      field_->insert(digit);
    } else {
      field_->setFocus(Qt::OtherFocusReason);
      field_->setText(digit);
      field_->setCursorPosition(1);
    }
  }

  void refresh() {
    syncing_ = true;
    // Equal text isn't written again, since setting it could move the cursor while the user types.
    if (field_->text() != model_.text()) field_->setText(model_.text());
    if (model_.caret()) {
      // A negative caret asks for the whole text to be selected, zero or more is a cursor
      // position, and no caret leaves the cursor alone.
      if (*model_.caret() < 0) {
        field_->selectAll();
      } else {
        field_->setCursorPosition(*model_.caret());
      }
    }
    syncing_ = false;
    const AppTheme& theme = themeForPainting(this);
    const bool setlist = model_.destination() == TempoSaveDestination::setlist;
    field_->setTextColor(setlist && model_.overridden() ? std::optional<QColor>(theme.accent()) : std::nullopt);
    if (reset_) reset_->setVisible(model_.overridden());
    if (signatures_ && signatures_->selectedIndex() != model_.timeSignatureIndex()) {
      signatures_->setSelectedIndex(model_.timeSignatureIndex());
    }
    // Set anew on each refresh, which is how the fading pulse reaches the screen. The label colour
    // is derived from the current shade, not from the primary.
    const QColor tap = tapColour(theme.scheme.primary, pulse_);
    tap_->setStyleSheet(u"QPushButton { background: %1; color: %2; border: none; border-radius: 8px; }"_s.arg(
        tap.name(), onColorFor(tap).name()));
    if (onCanSaveChanged) onCanSaveChanged();
  }

  TempoDialogModel model_;
  OneShotTimers& timers_;
  TempoField* field_ = nullptr;
  IconButton* reset_ = nullptr;
  QPushButton* tap_ = nullptr;
  SegmentedToggle* signatures_ = nullptr;
  std::unique_ptr<OneShotTimer> pulseTimer_;
  qreal pulse_ = 0;
  bool syncing_ = false;
};

}  // namespace

QCoro::Task<std::optional<TempoDialogResult>> showTempoDialog(QWidget* context, std::optional<int> startBpm,
                                                              QString startTimeSignature, TempoDialogOptions options) {
  TempoDialogModel model(startBpm, startTimeSignature, options.destination, options.songBpm, options.clock);
  OneShotTimers* timers = options.timers ? options.timers : &systemTimers();
  auto keys = std::make_shared<DialogKeyHandler>();
  // The body gets its own copy of the model, so edits show only in body->model(), and saving must
  // read that one. `keys` is also held by this coroutine and so lives until the dialog is done.
  QCoro::Task<std::optional<TempoDialogResult>> shown = showDialogRoute<TempoDialogResult>(
      context, [model, timers, keys, context](DialogCloser<TempoDialogResult> closer) -> QWidget* {
        auto* body = new TempoDialogBody(model, *timers, context);
        auto save = [closer, body] {
          // When the model has nothing to save the dialog simply stays open, so the confirm key
          // needs no check of its own.
          if (const std::optional<TempoDialogResult> result = body->model().save()) closer.close(*result);
        };
        QvDialogSpec spec;
        spec.title = u"Tempo"_s;
        spec.content = body;
        spec.onCancel = [closer] { closer.dismiss(); };
        spec.onKeyboardConfirm = save;
        spec.onConfirm = body->model().canSave() ? std::function<void()>(save) : nullptr;
        spec.confirmLabel = model.confirmLabel();
        spec.confirmKeyHint = true;
        spec.confirmKey = DialogConfirmKey::enter;
        spec.width = QvDialogWidth::hero;
        spec.titleSize = QvDialogTitleSize::standard;
        auto* dialog = new QvDialog(spec);
        // The confirm button is enabled only while there is a tempo to save;
        // the confirm key always asks the model.
        body->onCanSaveChanged = [dialog = QPointer<QvDialog>(dialog), body, save,
                                  enabled = spec.onConfirm != nullptr]() mutable {
          // `enabled` remembers the last state applied, so the many refreshes during tapping or
          // typing pass a new spec to the dialog only when the answer flips.
          if (!dialog || body->model().canSave() == enabled) return;
          enabled = body->model().canSave();
          QvDialogSpec next = dialog->spec();
          next.content = nullptr;
          next.onConfirm = enabled ? std::function<void()>(save) : nullptr;
          dialog->setSpec(std::move(next));
        };
        // The handler can outlive the body, so it holds a guarded pointer and reports keys as
        // unhandled once the body is gone.
        keys->install(closer.route(), [body = QPointer<TempoDialogBody>(body)](QKeyEvent& event) {
          return body && body->handleKey(event);
        });
        return dialog;
      });
  std::optional<TempoDialogResult> result = co_await std::move(shown);
  co_return result;
}

}  // namespace qv
