#pragma once

// The member sheet: a small dialog on one member of the band that shows when
// they joined and last synced, lets the user rename their own member name,
// and lets the band's manager switch a member between Member and
// Contributor or remove them. The Manager role is never given here.
//
// States of the own sheet's save: idle --changed name--> saving --answer-->
// idle (closed on success). A role change does not block another; each
// shows the earlier role again when it fails. Answers that come after the
// sheet closed change nothing.
//
// Thread: the UI thread.

#include "sync/remote/member_doc.h"
#include "ui/dialog_route.h"
#include "ui/qv_dialog.h"

#include <qcoro/qcorotask.h>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <optional>

class QButtonGroup;

namespace qv {

class MemberRoleOption;

inline constexpr int kMemberNameMaxLength = 50;

struct MemberSheetInputs {
  BandMemberInfo member{};
  // The member is the signed-in user.
  bool own = false;
  bool canManage = false;
  std::function<QCoro::Task<bool>(BandMemberInfo member, bool makeContributor)> toggleContributor{};
  std::function<QCoro::Task<bool>(QString name)> renameOwnName{};
  // Given only for an editable sheet: run after the sheet closed.
  std::function<void(BandMemberInfo member)> remove{};
};

// The manager may change this member's role: not the own member and not the
// band's manager.
bool memberSheetEditable(const MemberSheetInputs& inputs);

class MemberSheet : public QvDialog {
  Q_OBJECT
 public:
  MemberSheet(MemberSheetInputs inputs, DialogCloser<bool> closer);

  bool editable() const { return editable_; }
  const QString& shownRole() const { return shownRole_; }
  bool saving() const { return saving_; }
  const std::optional<QString>& nameError() const { return nameError_; }
  // Null on other sheets.
  QLineEdit* nameField() const { return nameField_; }
  QLabel* nameErrorLabel() const { return nameErrorLabel_; }
  MemberRoleOption* option(const QString& role) const;

  // The role the user picked.
  QCoro::Task<> select(QString role);
  QCoro::Task<> save();
  // Runs save detached.
  void startSave();
  // Closes the sheet, then runs the remove callback.
  void remove();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* buildContent();
  QvDialogSpec specFor(QWidget* content) const;
  void showRole();
  void refreshSaving();

  MemberSheetInputs inputs_;
  DialogCloser<bool> closer_;
  bool editable_;
  QString shownRole_;
  bool saving_ = false;
  std::optional<QString> nameError_;
  QPointer<QLineEdit> nameField_;
  QPointer<QLabel> nameErrorLabel_;
  QButtonGroup* roles_ = nullptr;
  QList<MemberRoleOption*> options_;
};

// Opens the sheet; completes when it closes.
QCoro::Task<> showMemberSheet(QWidget* context, MemberSheetInputs inputs);

// "Remove <name>?" with "Remove" (Enter) and "Cancel" (Esc): whether the
// user confirmed. The focus goes back where it was when it closes.
QCoro::Task<bool> confirmMemberRemoval(QWidget* context, BandMemberInfo member);

}  // namespace qv
