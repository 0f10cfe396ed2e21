#pragma once

// The mark of a band member's role: the metronome for the manager and a
// pencil for a contributor, both in the accent colour, and a person outline
// in the muted text colour for a member. The person outline is a pure
// painter of the drawing box.
//
// Thread: the UI thread.

#include <QColor>
#include <QSizeF>
#include <QWidget>

class QPainter;

namespace qv {

// In the order the roles rank.
enum class MemberRoleKind { manager, contributor, member };

// A head and shoulders, stroked in `color` inside `box` (from the
// painter's origin).
void paintPersonOutline(QPainter& painter, const QSizeF& box, const QColor& color);

class MemberRoleMark final : public QWidget {
  Q_OBJECT
 public:
  explicit MemberRoleMark(MemberRoleKind kind, qreal size = 20, QWidget* parent = nullptr);

  MemberRoleKind kind() const { return kind_; }
  // The colour it shows now: the accent, or the muted text colour.
  QColor resolvedColor() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  MemberRoleKind kind_;
  qreal size_;
};

}  // namespace qv
