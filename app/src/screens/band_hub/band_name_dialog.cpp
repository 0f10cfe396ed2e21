/*
 * Shows a form with two text fields, checks both and returns the trimmed answer through a
 * DialogCloser, optionally after an asynchronous submit that may refuse it. What the form shows
 * follows from submitting_, firstError_ and nameError_: code changes these and then calls refresh,
 * which brings labels, fields and dialog spec into line. Enter in a field and the confirm button
 * lead to submit, which ignores calls while one is under way. showBandAndNamePromptDialog puts the
 * form on a dialog route and awaits its answer.
 */
#include "screens/band_hub/band_name_dialog.h"

#include "core/background_task.h"
#include "ui/foundation/plain_text.h"
#include "ui/keyboard/submit_line_edit.h"
#include "ui/keyboard/text_entry_guard.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/busy_indicator.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QKeyEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::detail {

namespace {

constexpr int kFieldsGap = 12;
constexpr int kFooterGap = 6;

// A typed letter goes in upper-cased when asked, until the text turns out
// to be an address (it holds a scheme's colon), whose path must keep its
// case; pastes and shortcuts pass unchanged.
class CapitalizingField : public SubmitLineEdit {
 public:
  CapitalizingField(FieldCapitalization capitalization, QString what, std::function<void()> onSubmit)
      : SubmitLineEdit(std::move(what), std::move(onSubmit)), capitalization_(capitalization) {}

 protected:
  // Only a single lower-case character typed without Ctrl, Alt or Meta is changed: "a" goes in as
  // "A", but after "https:" it stays "a". Shift does not count as a modifier here, so a lower-case
  // letter typed under Caps Lock is raised too.
  void keyPressEvent(QKeyEvent* event) override {
    const QString text = event->text();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool address = this->text().contains(u':');
    if (capitalization_ == FieldCapitalization::characters && plain && !address && text.size() == 1 &&
        text.front().isLower()) {
      // Like ordinary typing, insert replaces the selection and puts the letter at the cursor.
      insert(text.toUpper());
      event->accept();
      return;
    }
    SubmitLineEdit::keyPressEvent(event);
  }

 private:
  FieldCapitalization capitalization_;
};

// The label, the field (guarded from the hub's keys) and its message.
QWidget* fieldColumn(const QString& label, QLineEdit* field, QLabel* error) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(plainLabel(label));
  field->setAccessibleName(label);
  column->addWidget(new TextEntryShortcutGuard(field, false));
  error->setWordWrap(true);
  error->hide();
  watchTheme(error, [error](const AppTheme& theme) {
    applyTextStyle(error, theme.text.bodySmall.withColor(theme.scheme.error));
  });
  column->addWidget(error);
  return box;
}

void showError(QLabel* label, const std::optional<QString>& error) {
  label->setText(error.value_or(QString()));
  label->setVisible(error.has_value());
}

}  // namespace

// The base class is built before inputs is moved into inputs_, so its title can still be read from
// the parameter. It gets only a first spec, because specNow reads members that do not exist yet;
// the full one follows below.
BandAndNamePromptDialog::BandAndNamePromptDialog(BandAndNamePromptInputs inputs, DialogCloser<BandAndName> closer)
    : QvDialog([&] {
        QvDialogSpec first;
        first.title = inputs.title;
        first.confirmKey = DialogConfirmKey::ctrlEnter;
        return first;
      }()),
      inputs_(std::move(inputs)),
      closer_(std::move(closer)) {
  setObjectName(u"band-and-name-dialog"_s);
  auto* content = new QWidget;
  content->setObjectName(u"band-and-name-fields"_s);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  firstField_ =
      new CapitalizingField(inputs_.firstCapitalization, u"band and name first field"_s, [this] { onFirstEnter(); });
  firstField_->setObjectName(u"band-and-name-first"_s);
  firstField_->setText(inputs_.initialFirst);
  if (inputs_.firstHint) firstField_->setPlaceholderText(*inputs_.firstHint);
  // textEdited fires for the user's edits, not for setText. An edit clears the first field's error
  // at once, while the name's error stays until the next submit.
  connect(firstField_, &QLineEdit::textEdited, this, [this] {
    if (!firstError_) return;
    firstError_.reset();
    refresh();
  });
  firstErrorLabel_ = plainLabel(QString());
  firstErrorLabel_->setObjectName(u"band-and-name-first-error"_s);
  column->addWidget(fieldColumn(inputs_.firstLabel, firstField_, firstErrorLabel_));
  column->addSpacing(kFieldsGap);

  QPointer<BandAndNamePromptDialog> self(this);
  nameField_ = new SubmitLineEdit(u"band and name name field"_s, [self] {
    if (self) runDetached(self, u"band and name submit"_s, self->submit());
  });
  nameField_->setObjectName(u"band-and-name-name"_s);
  nameField_->setText(inputs_.initialName);
  nameErrorLabel_ = plainLabel(QString());
  nameErrorLabel_->setObjectName(u"band-and-name-name-error"_s);
  column->addWidget(fieldColumn(inputs_.nameLabel, nameField_, nameErrorLabel_));
  if (inputs_.footer) {
    // A footer callback may return null; then neither the gap nor the widget is added.
    if (QWidget* footer = inputs_.footer()) {
      column->addSpacing(kFooterGap);
      column->addWidget(footer);
    }
  }

  // The content is handed over only here; the specs that refresh sets later leave it unset.
  QvDialogSpec spec = specNow();
  spec.content = content;
  setSpec(std::move(spec));
  refresh();
  // The route moves the focus into the dialog once it stands; the field
  // takes it from there.
  QLineEdit* start = firstValid() ? nameField_ : firstField_;
  // A prefilled first value that already passes its check starts the user in the name field.
  start->setFocus(Qt::OtherFocusReason);
  QPointer<QLineEdit> target(start);
  QMetaObject::invokeMethod(
      this,
      [target] {
        if (target) target->setFocus(Qt::OtherFocusReason);
      },
      Qt::QueuedConnection);
}

// The validator and the returned answer both use this trimmed, transformed value, not the raw
// text.
QString BandAndNamePromptDialog::firstValue() const {
  const QString trimmed = firstField_->text().trimmed();
  return inputs_.firstTransform ? inputs_.firstTransform(trimmed) : trimmed;
}

// The validator returns an error text, so an empty result means valid. This shows no message and
// serves only to choose the starting field.
bool BandAndNamePromptDialog::firstValid() const {
  if (firstField_->text().trimmed().isEmpty()) return false;
  return !inputs_.firstValidator || !inputs_.firstValidator(firstValue());
}

// With the name still empty, Enter moves on to it instead of reporting an error; with a name
// present it submits.
void BandAndNamePromptDialog::onFirstEnter() {
  if (nameField_->text().trimmed().isEmpty()) {
    nameField_->setFocus(Qt::OtherFocusReason);
    return;
  }
  runDetached(this, u"band and name submit"_s, submit());
}

// Checks both fields before returning, so both messages can show together. The answer is taken
// before the wait, so what is returned is exactly what asyncSubmit was given.
QCoro::Task<> BandAndNamePromptDialog::submit() {
  if (submitting_) co_return;
  const BandAndName answer{.first = firstValue(), .name = nameField_->text().trimmed()};
  firstError_ = inputs_.firstValidator ? inputs_.firstValidator(answer.first) : std::nullopt;
  nameError_ = answer.name.isEmpty() ? std::optional<QString>(u"Enter your name"_s) : std::nullopt;
  refresh();
  if (firstError_ || nameError_) co_return;
  if (!inputs_.asyncSubmit) {
    closer_.close(answer);
    co_return;
  }
  QPointer<BandAndNamePromptDialog> self(this);
  // Set before refresh and the wait, so the fields are disabled and a second submit returns at
  // once.
  submitting_ = true;
  refresh();
  std::optional<QString> refused;
  std::exception_ptr failure;
  try {
    QCoro::Task<std::optional<QString>> submitting = inputs_.asyncSubmit(answer.first, answer.name);
    refused = co_await std::move(submitting);
  } catch (...) {
    // Kept rather than handled here, so that the form can be made usable before the exception goes
    // on. If the dialog has gone meanwhile, it is dropped.
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (!refused && !failure) {
    closer_.close(answer);
    co_return;
  }
  // A submit action that throws leaves the dialog usable, never stuck.
  submitting_ = false;
  // A refusal shows under the first field. After an exception refused is empty, so no field
  // message appears.
  firstError_ = refused;
  refresh();
  // Must follow refresh, which enables the field again: a disabled widget cannot take the focus.
  firstField_->setFocus(Qt::OtherFocusReason);
  if (failure) std::rethrow_exception(failure);
}

// Builds the whole spec from the current state. While submitting, cancelling is off, a busy
// indicator takes the place of the confirm label and there is no confirm callback.
QvDialogSpec BandAndNamePromptDialog::specNow() {
  QvDialogSpec spec;
  spec.title = inputs_.title;
  spec.confirmLabel = inputs_.confirmLabel;
  spec.confirmKey = DialogConfirmKey::ctrlEnter;
  spec.width = QvDialogWidth::form;
  spec.titleSize = QvDialogTitleSize::standard;
  spec.canCancel = !submitting_;
  QPointer<BandAndNamePromptDialog> self(this);
  spec.onCancel = [self] {
    if (self && !self->submitting_) self->closer_.dismiss();
  };
  if (submitting_) {
    spec.confirmChild = new BusyIndicator(16, 2, themeForPainting(this).scheme.onPrimary);
  } else {
    // Submitting replaces this very callback, so it starts on a later turn.
    spec.onConfirm = [self] {
      QMetaObject::invokeMethod(
          self,
          [self] {
            if (self) runDetached(self, u"band and name submit"_s, self->submit());
          },
          Qt::QueuedConnection);
    };
  }
  return spec;
}

void BandAndNamePromptDialog::refresh() {
  showError(firstErrorLabel_, firstError_);
  showError(nameErrorLabel_, nameError_);
  // A field about to be disabled would hand the focus on to the terms
  // links; the dialog keeps it meanwhile.
  if (submitting_ && (firstField_->hasFocus() || nameField_->hasFocus())) {
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::OtherFocusReason);
  }
  firstField_->setEnabled(!submitting_);
  nameField_->setEnabled(!submitting_);
  // canCancel records which state the present spec was built for. Submitting with canCancel true,
  // or idle with it false, means the spec is out of date and is replaced; when the two differ it
  // already fits, and an edit that only clears an error leaves it alone.
  if (submitting_ != spec().canCancel) return;
  setSpec(specNow());
}

QCoro::Task<std::optional<BandAndName>> showBandAndNamePromptDialog(QWidget* context, BandAndNamePromptInputs inputs) {
  std::function<QWidget*(DialogCloser<BandAndName>)> build =
      [inputs = std::move(inputs)](DialogCloser<BandAndName> closer) -> QWidget* {
    // The lambda is const, so inputs is copied into the dialog and the builder keeps its own.
    return new BandAndNamePromptDialog(inputs, std::move(closer));
  };
  QCoro::Task<std::optional<BandAndName>> shown = showDialogRoute<BandAndName>(context, std::move(build));
  std::optional<BandAndName> answer = co_await std::move(shown);
  co_return answer;
}

}  // namespace qv::detail
