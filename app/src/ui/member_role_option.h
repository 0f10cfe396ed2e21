#pragma once

// One role of the member sheet's role group: the role's mark, its label and
// description. Editable, it is a dense radio tile of its role text (checked
// when selected, clickable when enabled); read-only, a tile that takes no
// focus and no input and is enabled only when selected. The selected option
// is filled with the primary colour at 12 % under a 1-wide primary border.
//
// Thread: the UI thread.

#include "ui/member_role_mark.h"

#include <QRadioButton>
#include <QString>

class QLabel;

namespace qv {

struct MemberRoleOptionInputs {
  // The role text it stands for ("member", "contributor", "leader").
  QString value;
  MemberRoleKind kind = MemberRoleKind::member;
  bool enabled = false;
  QString label;
  QString description;
  bool selected = false;
  bool readOnly = false;
};

// 64 plus the list tile's vertical density adjustment (compact: -8).
inline constexpr int kMemberRoleOptionBaseHeight = 64;

class MemberRoleOption final : public QRadioButton {
  Q_OBJECT
 public:
  explicit MemberRoleOption(MemberRoleOptionInputs inputs, QWidget* parent = nullptr);

  const MemberRoleOptionInputs& inputs() const { return inputs_; }
  // Selected when read-only, enabled otherwise.
  bool isActive() const;
  // Moves the selection without a click (the sheet's shown role).
  void setSelected(bool selected);
  QLabel* labelView() const { return label_; }
  QLabel* descriptionView() const { return description_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();

  MemberRoleOptionInputs inputs_;
  QLabel* label_;
  QLabel* description_;
};

}  // namespace qv
