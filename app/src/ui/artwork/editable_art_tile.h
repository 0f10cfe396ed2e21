#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace qv {

class FocusRing;

// An artwork view framed as an editable tile: a click, Enter or Space on
// the tile runs the change action (with the change label as its tooltip),
// and a remove badge at the top-right corner runs the remove action. An
// edit badge at the bottom-right hints at the change. The tile takes size ×
// size in its layout; the badges reach 6 px beyond its corners, so they are
// children of the tile's parent and follow the tile. Without a change
// action the tile takes no click and no focus; without either action it is
// the artwork alone.
//
// Thread: the UI thread.
class EditableArtTile : public QWidget {
  Q_OBJECT
 public:
  EditableArtTile(qreal size, QWidget* artwork, QString changeLabel, QString removeLabel,
                  std::function<void()> onChange, std::function<void()> onRemove, QWidget* parent = nullptr);
  ~EditableArtTile() override;

  QSize sizeHint() const override;
  bool isFocused() const { return focused_; }
  FocusRing* focusRing() const { return ring_; }
  // The badges, or null when their action is not given.
  QWidget* editBadge() const { return editBadge_; }
  QWidget* removeBadge() const { return removeBadge_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void setFocused(bool focused);
  void placeBadges();

  qreal size_;
  QWidget* artwork_;
  std::function<void()> onChange_;
  std::function<void()> onRemove_;
  FocusRing* ring_;
  QPointer<QWidget> editBadge_;
  QPointer<QWidget> removeBadge_;
  bool focused_ = false;
};

}  // namespace qv
