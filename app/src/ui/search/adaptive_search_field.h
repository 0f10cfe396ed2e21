#pragma once

// The search box of the library header and of the search list picker: 44
// high, a search icon, the line edit "search-input" with its hint and, while
// there is text, the clear button "search-clear". The library fills in its
// collapsing, suffix and tag-filter layout here, in this file.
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

namespace qv {

class FocusNode;
class IconButton;
class IconView;
class TagFilterController;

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
  QLineEdit* lineEdit() const { return edit_; }
  // Null while the clear button is hidden.
  IconButton* clearButton() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showText(const QString& text);
  void updateClear();

  AdaptiveSearchFieldInputs inputs_;
  QPointer<SearchTextController> controller_;
  QPointer<FocusNode> focusNode_;
  QLineEdit* edit_;
  IconView* icon_;
  IconButton* clear_;
  bool lostToClick_ = false;
  std::pair<quint64, QPointF> lastPress_{};
};

}  // namespace qv
