#pragma once

// A one-line field in a dialog whose Enter submits from the field and keeps
// the focus there, while Ctrl+Enter passes on to the dialog's own action.
//
// Thread: the UI thread.

#include <QLineEdit>
#include <QString>
#include <functional>

namespace qv {

class SubmitLineEdit : public QLineEdit {
 public:
  // `what` names the submit in the log line of a failure it throws.
  SubmitLineEdit(QString what, std::function<void()> onSubmit, QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString what_;
  std::function<void()> onSubmit_;
};

}  // namespace qv
