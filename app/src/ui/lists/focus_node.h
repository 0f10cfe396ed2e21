#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace qv {

// A handle on the keyboard focus of one view, the list's focus wrapper: a
// host may create it before the list exists and keep it across lists. It
// asks for the focus through the focus gate, so a covered screen can
// decline.
//
// Thread: the UI thread.
class FocusNode : public QObject {
  Q_OBJECT
 public:
  explicit FocusNode(QObject* parent = nullptr);

  // Binds the node to `wrapper` (null unbinds).
  void bind(QWidget* wrapper);
  QWidget* wrapper() const { return wrapper_; }

  // Asks for the focus for the wrapper; nothing while unbound.
  void requestFocus();
  // Whether the wrapper or one of its descendants has the focus.
  bool hasFocus() const;

 Q_SIGNALS:
  // hasFocus() changed.
  void focusChanged(bool focused);

 private:
  void follow();

  QPointer<QWidget> wrapper_;
  bool focused_ = false;
};

}  // namespace qv
