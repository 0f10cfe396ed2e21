/*
 * Runs the part of the picker that is the same for every item type: the search field, the focus
 * nodes, the slot for the owner's views and the key routing. Text from the field goes through
 * setQueryFrom into query_, then the derived class's rebuild() filters, calls the builders and
 * hands the results to place(). Keys come in through an application-wide event filter and go on to
 * the shared list key handling, with the owner's handler plugged in.
 */
#include "ui/search/search_list_picker_dialog.h"

#include "keyboard/action.h"
#include "keyboard/keyboard_state.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/foundation/navigator.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/lists/search_list_keys.h"
#include "ui/search/adaptive_search_field.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr int kFieldGap = 8;

// The search starts at the widget itself and gives null when no ancestor is a QvDialog, so callers
// must check.
QvDialog* dialogAround(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* dialog = qobject_cast<QvDialog*>(w)) return dialog;
  }
  return nullptr;
}

// Takes `old` out of the layout and deletes it on a later turn: a builder
// may replace a view while one of its own handlers is running.
void retire(QWidget* old) {
  if (!old) return;
  // A hidden widget takes no room in its layout, so the replacement can use the space before the
  // deletion happens.
  old->hide();
  old->deleteLater();
}

}  // namespace

void ListNavigatorKey::attach(KeyboardListNavigatorState* navigator) { navigator_ = navigator; }

KeyboardListNavigatorState* ListNavigatorKey::navigator() const { return navigator_; }

// The initialisers read options_, not the parameter, which has been moved from by then; options_
// must therefore stay declared ahead of the members built from it. The query is normalised here
// because the initial text does not come through setQueryFrom.
SearchListPickerBodyBase::SearchListPickerBodyBase(Options options)
    : options_(std::move(options)),
      query_(options_.initialQuery.trimmed().toLower()),
      controller_(new SearchTextController(options_.initialQuery, this)),
      searchFocus_(new FocusNode(this)),
      listFocus_(new FocusNode(this)) {
  setObjectName(u"search-list-picker"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (!options_.hideSearch) {
    field_ = new AdaptiveSearchField({.controller = controller_,
                                      .focusNode = searchFocus_,
                                      .hint = options_.searchHint,
                                      .width = static_cast<qreal>(widthOf(options_.width).value_or(0)),
                                      .alwaysExpanded = true,
                                      // A tap elsewhere takes the focus from the field (unless the click
                                      // gave it to what was tapped) and hands it to the dialog, so its
                                      // keys still work.
                                      .onTapOutside =
                                          [this] {
                                            QvDialog* dialog = dialogAround(this);
                                            if (dialog && searchFocus_->hasFocus())
                                              dialog->setFocus(Qt::MouseFocusReason);
                                          }},
                                     this);
    column->addWidget(field_, 0, Qt::AlignLeft);
    column->addSpacing(kFieldGap);
  }
  rest_ = new QVBoxLayout;
  rest_->setContentsMargins(0, 0, 0, 0);
  rest_->setSpacing(0);
  column->addLayout(rest_, 1);

  // The controller already holds the initial text, so setting it up triggers no rebuild. That
  // matters because rebuild() is pure virtual here; the derived constructor makes the first build
  // itself.
  connect(controller_, &SearchTextController::textChanged, this, &SearchListPickerBodyBase::setQueryFrom);
  // Ahead of the focused widget's own handling.
  qApp->installEventFilter(this);
  // With hideSearch there is no field, and no focus is requested here.
  afterFirstFrame(this, [this] {
    if (field_) searchFocus_->requestFocus();
  });
}

SearchListPickerBodyBase::~SearchListPickerBodyBase() { qApp->removeEventFilter(this); }

QSize SearchListPickerBodyBase::sizeHint() const {
  return {widthOf(options_.width).value_or(0), static_cast<int>(std::lround(options_.height))};
}

// A zero minimum lets the surrounding layout give the body less than its preferred height.
QSize SearchListPickerBodyBase::minimumSizeHint() const { return {0, 0}; }

// Views are compared by pointer: a builder that returns the widget it was given keeps it in place,
// while a different one, or null, retires the old view. The header goes in at index 0, so it ends
// up above the content even when it first appears later.
void SearchListPickerBodyBase::place(QWidget* header, QWidget* content, bool isList) {
  if (header != header_) {
    retire(header_);
    header_ = header;
    if (header) rest_->insertWidget(0, header, 0, Qt::AlignRight);
  }
  if (content != content_) {
    retire(content_);
    content_ = content;
    if (content) rest_->addWidget(content, 1);
  }
  if (header) header->show();
  if (content) content->show();
  showsList_ = isList;
}

// rebuild() calls place() last, so a throw from the filter or a builder comes before any view is
// swapped.
void SearchListPickerBodyBase::rebuildGuarded() {
  runGuarded(u"rebuild"_s, [this] { rebuild(); });
}

// Text " Foo " gives the query "foo", while the owner is told "Foo". The views are rebuilt before
// the owner hears of the change, and each step has its own guard, so a failure in one does not
// stop the other.
void SearchListPickerBodyBase::setQueryFrom(const QString& text) {
  const QString trimmed = text.trimmed();
  query_ = trimmed.toLower();
  rebuildGuarded();
  if (options_.onQueryChanged) runGuarded(u"onQueryChanged"_s, [&] { options_.onQueryChanged(trimmed); });
}

void SearchListPickerBodyBase::fitField() {
  if (!field_) return;
  const int resolved = QvDialog::resolvedWidth(this, options_.width).value_or(0);
  // Never wider than the body the frame could give it.
  field_->setFieldWidth(width() > 0 ? std::min(resolved, width()) : resolved);
}

void SearchListPickerBodyBase::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  fitField();
}

void SearchListPickerBodyBase::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitField();
}

// Returning true ends the delivery, so the focused widget does not get the key; false lets it
// carry on as usual.
bool SearchListPickerBodyBase::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  // A key passes here once per widget it bubbles through: take it at the
  // first one, the focused widget (the window when nothing has the focus).
  auto* target = static_cast<QWidget*>(watched);
  const QWidget* focus = QApplication::focusWidget();
  if (focus ? target != focus : !target->isWindow()) return false;
  // The filter sits on the application and also sees keys meant for other windows; those pass
  // untouched.
  if (target->window() != window()) return false;
  if (!handleKey(static_cast<const QKeyEvent&>(*event))) return false;
  event->accept();
  return true;
}

bool SearchListPickerBodyBase::handleKey(const QKeyEvent& event) {
  const int key = event.key();
  const bool ctrl = event.modifiers().testFlag(Qt::ControlModifier) || isPrimaryModifierPressed();
  // The frame's Ctrl+Enter confirms.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && ctrl) return false;
  // Read before the key is handled, since a handler may move the focus; the step at the end needs
  // to know where the key was pressed.
  const bool searchFocused = searchFocus_->hasFocus();
  const bool handled = interceptSearchListKeys(
      event, SearchListKeys{
                 .isActive = [this] { return isVisible() && isRouteCurrent(this); },
                 .navigatorOf = [this] { return listKey_.navigator(); },
                 .isSearchFocused = [this] { return searchFocus_->hasFocus(); },
                 .onKey =
                     [this](const QKeyEvent& e) {
                       KeyboardListNavigatorState* navigator = listKey_.navigator();
                       std::optional<int> highlighted;
                       // Without a navigator or with an empty list the highlight stays unset, so
                       // the owner is not handed an index that points at no item.
                       if (navigator && navigator->itemCount() > 0) highlighted = navigator->highlightedIndex();
                       return ownerKey(e, highlighted, searchFocus_->hasFocus(), listFocus_->hasFocus());
                     },
             });
  const bool moves = key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_PageDown || key == Qt::Key_PageUp;
  // The focus follows only when the key was taken. Typing and keys nobody handled leave it in the
  // field.
  if (handled && searchFocused && moves) listFocus_->requestFocus();
  return handled;
}

namespace search_list_picker_detail {

// Fills in what does not depend on the item type; the dialog template adds the callbacks, labels
// and footer to the result.
QvDialogSpec frameSpec(QString title, QWidget* body, QvDialogWidth width, bool hideSearch) {
  QvDialogSpec frame;
  frame.title = std::move(title);
  frame.content = body;
  // handleKey() lets this combination through before the owner's handler can see it, so the two
  // must change together.
  frame.confirmKey = DialogConfirmKey::ctrlEnter;
  frame.cancelLabel = u"Cancel"_s;
  frame.width = width;
  // The list scrolls itself.
  frame.showScrollbar = false;
  frame.hideTitle = hideSearch;
  return frame;
}

}  // namespace search_list_picker_detail

}  // namespace qv
