#pragma once

// The search box of the library header and of the search list picker: 44
// high, a search icon, the line edit "search-input" with its hint and, while
// there is text and room, the clear button "search-clear". At rest (no
// focus, no text, no selected tag, the tag menu closed) it collapses to the
// search icon and, with a tag filter, the "Filter by tag" button; it widens
// over 140 ms (at once with a tag filter) when used. Inside, the width
// decides which of the clear button, the suffix, the search icon and the
// tag chips show (adaptive_search_layout.h). Typed or pasted delete and C1
// control characters are dropped.
//
// Thread: the UI thread.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>

class QLineEdit;
class QPropertyAnimation;
class QVariantAnimation;

namespace qv {

class FocusNode;
class IconButton;
class IconView;
class TagFilterChips;
class TagFilterController;
class TagFilterDots;
struct AdaptiveSearchLayout;

// The search text, owned by the field's caller: the field shows it and
// writes what is typed back into it.
class SearchTextController : public QObject {
  Q_OBJECT
 public:
  explicit SearchTextController(QString text = {}, QObject* parent = nullptr);

  const QString& text() const { return text_; }
  // Emits textChanged when the text differs.
  void setText(const QString& text);
  void clear() { setText({}); }

 Q_SIGNALS:
  void textChanged(const QString& text);

 private:
  QString text_;
};

// The inputs of the field; the controller and the focus node stay the
// caller's, which must keep them alive as long as the field.
struct AdaptiveSearchFieldInputs {
  SearchTextController* controller = nullptr;
  // Bound to the line edit.
  FocusNode* focusNode = nullptr;
  QString hint{};
  // The trailing view and the width kept for it (30 or 60).
  QWidget* suffix = nullptr;
  qreal suffixWidth = 30;
  // The screen's tag filter; none for the picker.
  TagFilterController* tagFilter = nullptr;
  // The width of the expanded field.
  qreal width = 0;
  bool clearAllowed = true;
  bool alwaysExpanded = false;
  // Run on a mouse press outside the field while it has the focus; without
  // it such a press takes the focus from the field.
  std::function<void()> onTapOutside{};
  // The field's object name.
  QString key{};
};

class AdaptiveSearchField : public QWidget {
  Q_OBJECT
 public:
  // Throws ArgumentError without a controller.
  explicit AdaptiveSearchField(AdaptiveSearchFieldInputs inputs, QWidget* parent = nullptr);
  ~AdaptiveSearchField() override;

  // Takes a new width for the expanded field.
  void setFieldWidth(qreal width);
  // Takes a new suffix and its width; the field lays it out, and one it
  // replaces is hidden, not deleted. A suffix hidden by its owner takes no
  // slot.
  void setSuffix(QWidget* suffix, qreal suffixWidth);
  QLineEdit* lineEdit() const { return edit_; }
  // Null while the clear button is hidden.
  IconButton* clearButton() const;
  // Null while the suffix is hidden.
  QWidget* shownSuffix() const;
  bool isExpanded() const;
  // The width of the animated box now and the one it is heading for.
  qreal boxWidth() const { return boxWidth_; }
  qreal targetBoxWidth() const;
  // The collapsed overlay's buttons; null while expanded.
  QWidget* collapsedSearchButton() const;
  QWidget* collapsedTagButton() const;
  TagFilterChips* chips() const { return chips_; }
  TagFilterDots* dots() const { return dots_; }
  // Focuses the field and, after the next frame, opens the tag menu.
  void openTagList();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showText(const QString& text);
  void refresh();
  void fadeEditTo(qreal opacity);
  void applyLayout(const AdaptiveSearchLayout& layout);
  void placeBox();
  void applyColours();

  AdaptiveSearchFieldInputs inputs_;
  QPointer<SearchTextController> controller_;
  QPointer<FocusNode> focusNode_;
  QPointer<TagFilterController> tagFilter_;
  QWidget* box_;
  QWidget* leading_;
  IconView* icon_;
  TagFilterChips* chips_ = nullptr;
  QLineEdit* edit_;
  QWidget* editGuard_;
  QWidget* suffixSlot_;
  IconButton* clear_;
  QWidget* collapsed_;
  IconButton* collapsedSearch_;
  IconButton* collapsedTag_ = nullptr;
  TagFilterDots* dots_ = nullptr;
  QVariantAnimation* widthAnimation_;
  QPropertyAnimation* opacityAnimation_ = nullptr;
  qreal boxWidth_ = 0;
  bool lostToClick_ = false;
  std::pair<quint64, QPointF> lastPress_{};
};

}  // namespace qv
