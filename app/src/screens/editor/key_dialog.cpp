/*
 * Lets the user pick a key by stepping through the twelve pitch classes and, where allowed,
 * switching between major and minor. KeyDialogModel holds the state and works out every text shown
 * from it. KeyDialogBody owns its own copy of the model: stepper buttons, the reset button and the
 * keyboard change that copy, and refresh() then carries the result to the widgets. showKeyDialog
 * builds the starting model, passes it into the dialog by value and waits; on confirm the answer
 * is read from the body's copy, since the outer model never changes.
 */
#include "screens/editor/key_dialog.h"

#include "chordpro/chord.h"
#include "keyboard/early_key_handlers.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "screens/editor/dialog_keys.h"
#include "ui/dialog_route.h"
#include "ui/form_controls.h"
#include "ui/foundation/plain_text.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/qv_dialog.h"
#include "ui/stepper_control.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/theme_watch.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv {

// A missing or empty start key, or one whose root is not recognised, leaves the pitch class at 0,
// which is C. Only a quality that is exactly "m" makes the key minor, so a longer one such as "m7"
// counts as major.
KeyDialogModel::KeyDialogModel(const std::optional<QString>& startKey, KeyDialogOptions options)
    : options_(std::move(options)) {
  if (!startKey || startKey->isEmpty()) return;
  const Chord chord = Chord::parse(*startKey);
  if (chord.root()) pitchClass_ = pitchClassOf(*chord.root()).value_or(0);
  minor_ = chord.quality().compare(u"m"_s, Qt::CaseInsensitive) == 0;
}

// The key is spelled by moving C or Cm up by the pitch class, so the choice between sharps and
// flats is left to transposeKey.
QString KeyDialogModel::keyText() const { return transposeKey(minor_ ? u"Cm"_s : u"C"_s, pitchClass_); }

// A source key of nothing but spaces counts as none. The methods that dereference transposeFromKey
// rely on this test first.
bool KeyDialogModel::hasSourceKey() const {
  return options_.transposeFromKey && !options_.transposeFromKey->trimmed().isEmpty();
}

// The move is worked out from the two keys, not from the steps taken: seven steps up from G (7)
// end on D (2), which counts as -5.
int KeyDialogModel::offset() const {
  if (!hasSourceKey()) return 0;
  return signedTransposeOffset(options_.transposeFromKey, keyText());
}

// The remainder of a negative number is negative in C++, hence the added 12: one step down from 0
// gives -1, then 11. One step up from 11 gives 12, then 0.
void KeyDialogModel::step(int delta) { pitchClass_ = ((pitchClass_ + delta) % 12 + 12) % 12; }

QString KeyDialogModel::modeLine(ChordNotation notation) const {
  if (!hasSourceKey()) return {};
  const int move = offset();
  // Returning here keeps zero out of the texts below, which know only up and down. A move of -3
  // from G reads "Chords move down 3, from G", the sign being told by the words.
  if (move == 0) return u"The song's key"_s;
  const QString direction =
      options_.hasChords ? (move > 0 ? u"Chords move up"_s : u"Chords move down"_s) : (move > 0 ? u"Up"_s : u"Down"_s);
  return direction + u' ' + QString::number(std::abs(move)) + u", from "_s +
         displayKey(*options_.transposeFromKey, notation);
}

QString KeyDialogModel::caption(ChordNotation notation) const {
  if (!options_.chartView) return {};
  // The source key is optional even here, so a missing one is passed on as an empty string instead
  // of being dereferenced.
  if (options_.saveToSetlist) {
    return u"In this setlist only · the song keeps "_s +
           displayKey(options_.transposeFromKey.value_or(QString()), notation);
  }
  return u"Saves to the song"_s;
}

QString KeyDialogModel::confirmLabel() const {
  if (!options_.chartView) return u"Save"_s;
  return options_.saveToSetlist ? u"Save to setlist"_s : u"Save to song"_s;
}

namespace {

constexpr qreal kKeyValueFontSize = 30;
constexpr qreal kKeyValueWidth = 76;

// The dialog's body; redraws itself after each change of the model.
class KeyDialogBody final : public QWidget {
 public:
  // The model's options decide once, here, which widgets exist; the pointers of those left out
  // stay null, and refresh() tests them.
  KeyDialogBody(KeyDialogModel model, ChordNotation notation, QWidget* parent = nullptr)
      : QWidget(parent), model_(std::move(model)), notation_(notation) {
    setObjectName(u"key-dialog"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const QString caption = model_.caption(notation_);
    if (!caption.isEmpty()) {
      QLabel* label = plainLabel(caption, this);
      label->setObjectName(u"key-dialog-caption"_s);
      label->setAlignment(Qt::AlignHCenter);
      column->addWidget(label);
    }
    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    StepperControlOptions stepper;
    stepper.valueText = shownKey();
    stepper.onDecrement = [this] { step(-1); };
    stepper.onIncrement = [this] { step(1); };
    stepper.decrementTooltip = u"Key down"_s;
    stepper.incrementTooltip = u"Key up"_s;
    stepper.decrementKeys = u"-"_s;
    stepper.incrementKeys = u"+"_s;
    stepper.fontSize = kKeyValueFontSize;
    stepper.fontWeight = QFont::DemiBold;
    stepper.minimumValueWidth = kKeyValueWidth;
    stepper_ = new StepperControl(std::move(stepper), this);
    stepper_->setObjectName(u"key-stepper"_s);
    row->addStretch(1);
    row->addWidget(stepper_);
    if (model_.options().saveToSetlist) {
      reset_ = new IconButton(ViewIcon::restartAlt, 18, 6, std::nullopt, this);
      reset_->setObjectName(u"key-reset"_s);
      setShortcutTooltip(reset_, {.message = u"Back to the song's key"_s});
      // Stepping by the negated offset lands on the source key's pitch class: from G to D the
      // offset is -5, and five steps up from D is G again.
      QObject::connect(reset_, &QAbstractButton::clicked, this, [this] { step(-model_.offset()); });
      // The hidden button keeps its room, so the stepper beside it does not shift when the key
      // reaches or leaves the song's own.
      QSizePolicy keep = reset_->sizePolicy();
      keep.setRetainSizeWhenHidden(true);
      reset_->setSizePolicy(keep);
      row->addWidget(reset_);
    }
    row->addStretch(1);
    column->addLayout(row);
    // A dialog that transposes keeps the starting key's quality, so it shows the move where the
    // major and minor toggle would stand. Key_M in handleKey follows the same rule.
    if (model_.hasSourceKey()) {
      modeLine_ = plainLabel(QString(), this);
      modeLine_->setObjectName(u"key-mode-line"_s);
      modeLine_->setAlignment(Qt::AlignHCenter);
      column->addWidget(modeLine_);
    } else {
      toggle_ = new FlatToggle(
          u"Major"_s, u"Minor"_s, model_.minor(),
          [this](bool minor) {
            model_.setMinor(minor);
            refresh();
          },
          u"Major / Minor"_s, u"M"_s, this);
      toggle_->setObjectName(u"key-mode-toggle"_s);
      column->addWidget(toggle_, 0, Qt::AlignHCenter);
    }
    watchTheme(this, [this](const AppTheme&) { refresh(); });
    // The mode line is still empty and the reset button's visibility not yet decided, so this
    // first call must come after all the widgets are made.
    refresh();
  }

  const KeyDialogModel& model() const { return model_; }

  // The dialog's keys; true when handled.
  bool handleKey(const QKeyEvent& event) {
    // Auto-repeat is refused, so holding a key down moves by one step only.
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) return false;
    switch (event.key()) {
      case Qt::Key_Plus:
      // On many keyboards "+" is Shift and "=", so "=" is taken too and Shift is not needed.
      case Qt::Key_Equal: step(1); return true;
      case Qt::Key_Minus: step(-1); return true;
      case Qt::Key_M:
        // Answering false leaves the press unhandled, so combinations such as Ctrl+M stay free for
        // other uses.
        if (model_.hasSourceKey() || event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        model_.toggleMinor();
        refresh();
        return true;
      default: return false;
    }
  }

 private:
  QString shownKey() const { return displayKey(model_.keyText(), notation_); }

  void step(int delta) {
    model_.step(delta);
    refresh();
  }

  void refresh() {
    stepper_->setValueText(shownKey());
    // A change made on the toggle itself arrives here with both values equal already, so it is not
    // set a second time; a change by the M key is passed on.
    if (toggle_ && toggle_->value() != model_.minor()) toggle_->setValue(model_.minor());
    if (modeLine_) modeLine_->setText(model_.modeLine(notation_));
    // Without a source key the offset is 0, so a reset button made for a setlist stays hidden
    // then.
    if (reset_) reset_->setVisible(model_.offset() != 0);
  }

  KeyDialogModel model_;
  ChordNotation notation_;
  StepperControl* stepper_ = nullptr;
  FlatToggle* toggle_ = nullptr;
  QLabel* modeLine_ = nullptr;
  IconButton* reset_ = nullptr;
};

}  // namespace

// The start key and options are taken by value because the coroutine is suspended for as long as
// the dialog is open. Cancelling dismisses the route and gives no key.
QCoro::Task<std::optional<QString>> showKeyDialog(QWidget* context, std::optional<QString> startKey,
                                                  KeyDialogOptions options) {
  const ChordNotation notation = ChordNotationScope::read(context);
  KeyDialogModel model(startKey, options);
  auto keys = std::make_shared<DialogKeyHandler>();
  QCoro::Task<std::optional<QString>> shown =
      showDialogRoute<QString>(context, [model, notation, keys](DialogCloser<QString> closer) -> QWidget* {
        auto* body = new KeyDialogBody(model, notation);
        QvDialogSpec spec;
        spec.title = u"Key"_s;
        spec.content = body;
        spec.onCancel = [closer] { closer.dismiss(); };
        spec.onConfirm = [closer, body] { closer.close(body->model().keyText()); };
        spec.confirmLabel = model.confirmLabel();
        spec.confirmKeyHint = !model.options().chartView;
        spec.confirmKey = DialogConfirmKey::enter;
        spec.width = QvDialogWidth::hero;
        spec.titleSize = QvDialogTitleSize::standard;
        auto* dialog = new QvDialog(std::move(spec));
        // The handler is shared with this coroutine and may still be called when the body is gone,
        // so it holds a guarded pointer and then answers false.
        keys->install(closer.route(), [body = QPointer<KeyDialogBody>(body)](QKeyEvent& event) {
          return body && body->handleKey(event);
        });
        return dialog;
      });
  std::optional<QString> key = co_await std::move(shown);
  co_return key;
}

}  // namespace qv
