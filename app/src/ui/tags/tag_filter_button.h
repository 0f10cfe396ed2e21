#pragma once

// The tag button of the search field and the suffix that holds it. The
// button (30 × 44, a tag glyph of 18 in the primary colour while tags are
// selected; "Filter by tag", Ctrl+Shift+G) opens the tag menu under itself
// and closes it again; it is the controller's menu anchor. Closing the menu
// gives the focus back to the search field.
//
// Thread: the UI thread.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace qv {

class FocusNode;
class TagFilterController;
class TagFilterMenu;
class TagGlyphView;

inline constexpr int kTagButtonWidth = 30;
inline constexpr int kTagButtonHeight = 44;

class TagFilterButton : public QAbstractButton {
  Q_OBJECT
 public:
  // `searchFocus` is the search field's focus node (may be null); both stay
  // the caller's.
  TagFilterButton(TagFilterController* controller, FocusNode* searchFocus, QWidget* parent = nullptr);
  ~TagFilterButton() override;

  void openMenu();
  void closeMenu();
  // The open menu, or null.
  TagFilterMenu* menu() const { return menu_; }
  TagGlyphView* glyph() const { return glyph_; }
  QColor glyphColor() const;

  QSize sizeHint() const override { return {kTagButtonWidth, kTagButtonHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void toggleMenu();
  void sync();

  QPointer<TagFilterController> controller_;
  QPointer<FocusNode> searchFocus_;
  TagGlyphView* glyph_;
  QPointer<TagFilterMenu> menu_;
  std::function<void()> close_;
};

// The trailing slots of the search field, each 30 × 44: the extra button
// (the lyrics search's) when given and the suffix is at least 60 wide, then
// the tag button.
class TagFilterSuffix : public QWidget {
  Q_OBJECT
 public:
  // Takes `extra` (may be null).
  TagFilterSuffix(TagFilterController* controller, FocusNode* searchFocus, QWidget* extra = nullptr,
                  QWidget* parent = nullptr);

  TagFilterButton* button() const { return button_; }
  QWidget* extra() const { return extra_; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TagFilterButton* button_;
  QWidget* extra_;
};

}  // namespace qv
