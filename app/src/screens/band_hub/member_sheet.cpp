/*
 * Shows one member's dates and role, lets a manager change the role or remove the member, and lets
 * users change their own member name. The constructor builds the content once; after that,
 * specFor() derives title, buttons and actions from the current state and is called again when the
 * theme or saving_ changes. A role change is applied at once through select(), while a name waits
 * for save(). Both await callbacks during which the sheet may be destroyed, so they touch it
 * afterwards only through a QPointer.
 */
#include "screens/band_hub/member_sheet.h"

#include "core/background_task.h"
#include "core/clock.h"
#include "menu/keyboard_dialogs.h"
#include "screens/band_hub/member_freshness.h"
#include "ui/foundation/plain_text.h"
#include "ui/keyboard/submit_line_edit.h"
#include "ui/keyboard/text_entry_guard.h"
#include "ui/member_role_option.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/busy_indicator.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

const QString kContributor = u"contributor"_s;

struct RoleChoice {
  QString value;
  MemberRoleKind kind;
  QString label;
  QString description;
};

// Listed in display order. Each value is the role string compared with the member's role, and each
// kind is the one memberRoleKind() gives for that string; keep the two in step.
const QList<RoleChoice>& roleChoices() {
  static const QList<RoleChoice> choices{
      {u"member"_s, MemberRoleKind::member, u"Member"_s, u"View songs and setlists"_s},
      {kContributor, MemberRoleKind::contributor, u"Contributor"_s, u"Add, edit and trash songs and setlists"_s},
      {u"leader"_s, MemberRoleKind::manager, u"Manager"_s, u"Runs the band and may do everything in it"_s},
  };
  return choices;
}

// A person with a minus beside it, for "Remove from band".
QIcon removePersonIcon(const QColor& color) {
  constexpr int kSide = 36;
  QPixmap pixmap(kSide, kSide);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  // The outline gets a box 28.8 of the 36 pixels wide; the minus runs from about x 25.9 to 34.9 at
  // y 14.4, near the right edge.
  paintPersonOutline(painter, QSizeF(kSide * 0.8, kSide), color);
  painter.setPen(QPen(color, kSide / 12.0, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(kSide * 0.72, kSide * 0.4), QPointF(kSide * 0.97, kSide * 0.4));
  return QIcon(pixmap);
}

// In these widgets Delete edits text, so the sheet must not take it as removal. A null widget is
// no text field, as qobject_cast passes null through.
bool isTextField(const QWidget* widget) {
  return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
         qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

QString firstLine(const BandMemberInfo& member, const QDateTime& now) {
  const QString joined =
      member.joinedAt ? u"Joined "_s + memberSheetDate(*member.joinedAt) : u"Join date unavailable"_s;
  const QString synced = member.lastSyncedAt ? u"Synced "_s + coarseRelativeTime(*member.lastSyncedAt, now) + u" ago"_s
                                             : u"No sync info yet"_s;
  return joined + u" · "_s + synced;
}

}  // namespace

// Managers can edit neither their own entry nor the leader's here, only those of other members.
bool memberSheetEditable(const MemberSheetInputs& inputs) {
  return inputs.canManage && !inputs.own && !inputs.member.isLeader();
}

// The base starts with an empty spec because specFor() reads members that do not exist yet at that
// point. editable_ and shownRole_ read inputs_, not the moved-from parameter, so inputs_ has to be
// declared before them.
MemberSheet::MemberSheet(MemberSheetInputs inputs, DialogCloser<bool> closer)
    : QvDialog(QvDialogSpec{}),
      inputs_(std::move(inputs)),
      closer_(std::move(closer)),
      editable_(memberSheetEditable(inputs_)),
      shownRole_(inputs_.member.role) {
  setObjectName(u"member-sheet"_s);
  setSpec(specFor(buildContent()));
  // Built before the route places it: the themed parts of the spec come once
  // the sheet stands under its theme.
  watchTheme(this, [this](const AppTheme&) { setSpec(specFor(nullptr)); });
  if (nameField_) {
    QPointer<QLineEdit> field = nameField_;
    // Queued, so that the focus is set once control is back in the event loop and not in the
    // middle of construction. By then the field may be gone, hence the guard. Selecting the whole
    // name lets typing replace it.
    QMetaObject::invokeMethod(
        this,
        [field] {
          if (!field) return;
          field->setFocus(Qt::OtherFocusReason);
          field->selectAll();
        },
        Qt::QueuedConnection);
  }
}

// Builds a complete spec from the present state, without changing the sheet. Only the first call
// passes the content; later ones pass null, and the name field made in the first is still in use.
QvDialogSpec MemberSheet::specFor(QWidget* content) const {
  // The method is const but the button actions change the sheet, hence the cast. They hold a
  // guarded pointer since a spec can outlast the sheet.
  QPointer<MemberSheet> self(const_cast<MemberSheet*>(this));
  // Null until the sheet stands under a theme; the remove icon stays empty until then.
  const AppTheme* theme = findThemeOf(this);
  QvDialogSpec spec;
  spec.title = inputs_.member.displayName + (inputs_.own ? u" (You)"_s : QString());
  spec.content = content;
  spec.width = QvDialogWidth::form;
  auto close = [self] {
    if (self) self->closer_.close(false);
  };
  if (inputs_.own) {
    spec.confirmLabel = u"Save"_s;
    spec.confirmKey = DialogConfirmKey::ctrlEnter;
    // The constructor puts the focus in the name field itself.
    spec.autofocus = false;
    // While a save runs, the sheet can be neither cancelled nor confirmed again: onConfirm stays
    // unset and a busy indicator takes the place of the label.
    spec.canCancel = !saving_;
    spec.onCancel = close;
    if (!saving_) {
      spec.onConfirm = [self] {
        if (self) self->startSave();
      };
    } else {
      // Saving starts from the shown sheet.
      spec.confirmChild = new BusyIndicator(16, 2, themeForPainting(self).scheme.onPrimary);
    }
  } else {
    spec.confirmLabel = u"Done"_s;
    spec.showCancel = false;
    // Done has nothing to save, because role changes take effect when they are picked. It closes
    // with false, just like cancelling.
    spec.onConfirm = close;
    spec.onCancel = close;
  }
  if (editable_) {
    spec.leadingAction = DialogSecondaryAction{.label = u"Remove from band"_s,
                                               .icon = theme ? removePersonIcon(theme->scheme.error) : QIcon(),
                                               .onPressed =
                                                   [self] {
                                                     if (self) self->remove();
                                                   },
                                               .tooltip = u"Remove from band"_s,
                                               .shortcutLabel = u"Delete"_s,
                                               .destructive = true};
  }
  return spec;
}

// Also fills nameField_, nameErrorLabel_, roles_ and options_, which the other methods rely on.
// Meant to run once: a second call would add another set of options to options_.
QWidget* MemberSheet::buildContent() {
  auto* content = new QWidget;
  content->setObjectName(u"member-sheet-content"_s);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QLabel* first = plainLabel(firstLine(inputs_.member, appClock().nowUtc()));
  first->setObjectName(u"member-sheet-first-line"_s);
  first->setWordWrap(true);
  // Colours are set through a watcher, here and below, because no theme is in place while the
  // content is being built.
  watchTheme(first, [first](const AppTheme& theme) {
    applyTextStyle(first, theme.text.bodyMedium.withColor(theme.scheme.onSurfaceVariant));
  });
  column->addWidget(first);

  if (inputs_.own) {
    column->addSpacing(16);
    QLabel* label = plainLabel(u"Your name in the band"_s);
    column->addWidget(label);
    column->addSpacing(4);
    QPointer<MemberSheet> self(this);
    auto* field = new SubmitLineEdit(u"own member name"_s, [self] {
      if (self) self->startSave();
    });
    field->setObjectName(u"member-sheet-name"_s);
    field->setAccessibleName(u"Your name in the band"_s);
    field->setMaxLength(kMemberNameMaxLength);
    field->setText(inputs_.member.displayName);
    // textEdited reports only the user's typing, not setText(), so the message goes away as soon
    // as the user starts to correct the name.
    connect(field, &QLineEdit::textEdited, this, [this] {
      if (!nameError_) return;
      nameError_.reset();
      nameErrorLabel_->hide();
    });
    nameField_ = field;
    column->addWidget(new TextEntryShortcutGuard(field, false));
    nameErrorLabel_ = plainLabel(QString());
    nameErrorLabel_->setObjectName(u"member-sheet-name-error"_s);
    nameErrorLabel_->hide();
    QLabel* error = nameErrorLabel_;
    watchTheme(error, [error](const AppTheme& theme) {
      applyTextStyle(error, theme.text.bodySmall.withColor(theme.scheme.error));
    });
    column->addWidget(nameErrorLabel_);
  }

  column->addSpacing(16);
  const QString caption = inputs_.own ? u"Your role"_s : u"Role"_s;
  QLabel* captionLabel = plainLabel(caption);
  captionLabel->setObjectName(u"member-sheet-role-caption"_s);
  watchTheme(captionLabel, [captionLabel](const AppTheme& theme) {
    applyTextStyle(captionLabel, theme.text.labelLarge.withColor(theme.scheme.onSurfaceVariant));
  });
  column->addWidget(captionLabel);
  column->addSpacing(4);
  auto* group = new QWidget;
  group->setObjectName(u"member-sheet-roles"_s);
  group->setAccessibleName(caption);
  if (!editable_) group->setAccessibleDescription(u"Read only"_s);
  auto* options = new QVBoxLayout(group);
  options->setContentsMargins(0, 0, 0, 0);
  options->setSpacing(4);
  roles_ = new QButtonGroup(this);
  roles_->setExclusive(true);
  for (const RoleChoice& choice : roleChoices()) {
    auto* option = new MemberRoleOption({.value = choice.value,
                                         .kind = choice.kind,
                                         .enabled = editable_ && choice.kind != MemberRoleKind::manager,
                                         .label = choice.label,
                                         .description = choice.description,
                                         .selected = choice.value == shownRole_,
                                         .readOnly = !editable_});
    roles_->addButton(option);
    options_ << option;
    options->addWidget(option);
    const QString value = choice.value;
    connect(option, &QAbstractButton::clicked, this,
            [this, value] { runDetached(this, u"member role change"_s, select(value)); });
  }
  column->addWidget(group);
  // Managers who look at their own or the leader's entry also get read-only options, but not this
  // note, since it would not explain why.
  if (!editable_ && !inputs_.canManage) {
    column->addSpacing(4);
    QLabel* note = plainLabel(u"Only a manager can change roles."_s);
    note->setObjectName(u"member-sheet-manager-note"_s);
    watchTheme(note, [note](const AppTheme& theme) { applyTextStyle(note, theme.text.bodySmall); });
    column->addWidget(note);
  }
  return content;
}

MemberRoleOption* MemberSheet::option(const QString& role) const {
  for (MemberRoleOption* each : options_)
    if (each->inputs().value == role) return each;
  return nullptr;
}

// Makes the options follow shownRole_. Called after every change to it, and also to undo a click
// that changed nothing.
void MemberSheet::showRole() {
  for (MemberRoleOption* each : options_) each->setSelected(each->inputs().value == shownRole_);
}

// Shows the picked role first, then asks for the change and goes back if the answer is no. Picking
// "contributor" on a member calls the callback with true; picking "member" on a contributor calls
// it with false.
QCoro::Task<> MemberSheet::select(QString role) {
  if (!editable_ || role.isEmpty() || role == shownRole_) co_return;
  // The callback only turns contributor on or off, so one side of the change must be contributor.
  // Going from "member" to "leader" is neither, and the options are set back to the role shown
  // before.
  if (role != kContributor && shownRole_ != kContributor) {
    showRole();
    co_return;
  }
  const QString previous = shownRole_;
  shownRole_ = role;
  showRole();
  if (!inputs_.toggleContributor) co_return;
  QPointer<MemberSheet> self(this);
  QCoro::Task<bool> changing = inputs_.toggleContributor(inputs_.member, role == kContributor);
  const bool changed = co_await std::move(changing);
  // The sheet may have been closed and destroyed during the wait, so `self` is tested before any
  // member is touched.
  if (changed || !self) co_return;
  self->shownRole_ = previous;
  self->showRole();
}

// Closes with true only after a successful rename. If the callback answers false, the sheet stays
// open with the typed name, ready for another try.
QCoro::Task<> MemberSheet::save() {
  // The saving_ test stops a second save, as the name field and the Save button both lead here.
  if (!inputs_.own || saving_ || !nameField_) co_return;
  // Spaces around the name do not count: " Anna " is sent as "Anna", and a name of spaces alone is
  // refused as empty.
  const QString name = nameField_->text().trimmed();
  if (name.isEmpty()) {
    nameError_ = u"Enter your name"_s;
    nameErrorLabel_->setText(*nameError_);
    nameErrorLabel_->show();
    co_return;
  }
  if (name == inputs_.member.displayName) {
    // An unchanged name needs no request. The sheet may be gone after close(), so the method
    // returns right away.
    closer_.close(false);
    co_return;
  }
  if (!inputs_.renameOwnName) co_return;
  QPointer<MemberSheet> self(this);
  // Set before the callback is called, so that the field and the buttons are already locked while
  // it runs.
  saving_ = true;
  refreshSaving();
  QCoro::Task<bool> renaming = inputs_.renameOwnName(name);
  const bool renamed = co_await std::move(renaming);
  if (!self) co_return;
  self->saving_ = false;
  self->refreshSaving();
  if (renamed) self->closer_.close(true);
}

void MemberSheet::startSave() {
  // The sheet may close, and go, inside save: nothing here touches it after.
  runDetached(u"own member name"_s, save());
}

// Brings the field and the buttons in line with saving_; call it after each change of that flag.
// Disabling the field costs it the keyboard focus, so the focus is given back when saving ends.
void MemberSheet::refreshSaving() {
  if (nameField_) nameField_->setEnabled(!saving_);
  setSpec(specFor(nullptr));
  if (!saving_ && nameField_) nameField_->setFocus(Qt::OtherFocusReason);
}

void MemberSheet::remove() {
  if (!editable_) return;
  // Both copies are taken before close(), which may destroy the sheet along with inputs_. The
  // callback runs after closing, so a question it asks does not appear on top of this sheet.
  const BandMemberInfo member = inputs_.member;
  auto callback = inputs_.remove;
  closer_.close(false);
  if (callback) callback(member);
}

void MemberSheet::keyPressEvent(QKeyEvent* event) {
  // Only a plain Delete outside a text field removes. With a modifier, in a field or on a
  // read-only sheet, the key goes on to the dialog.
  if (editable_ && event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier &&
      !isTextField(focusWidget())) {
    remove();
    return;
  }
  QvDialog::keyPressEvent(event);
}

// Completes when the sheet closes and drops its result, so callers do not learn whether a name was
// changed. The builder keeps its own inputs and hands each sheet a copy.
QCoro::Task<> showMemberSheet(QWidget* context, MemberSheetInputs inputs) {
  std::function<QWidget*(DialogCloser<bool>)> build = [inputs = std::move(inputs)](DialogCloser<bool> closer) {
    return new MemberSheet(inputs, std::move(closer));
  };
  co_await showDialogRoute<bool>(context, std::move(build));
}

// Only asks and removes nothing: the caller has to carry out the removal when this returns true.
QCoro::Task<bool> confirmMemberRemoval(QWidget* context, BandMemberInfo member) {
  KeyboardConfirmOptions options;
  options.message =
      u"Their device stops receiving updates but keeps its local copy. They can rejoin with the current band code."_s;
  QCoro::Task<bool> asking =
      showKeyboardConfirmDialog(context, u"Remove"_s, u"Remove "_s + member.displayName + u"?"_s, std::move(options));
  const bool confirmed = co_await std::move(asking);
  co_return confirmed;
}

}  // namespace qv
