#pragma once

// The two-field dialog with which the hub creates and joins bands: a first
// field (a band name or a band code) and the user's name in the band.
//
//   idle --confirm, both valid, no submit action--> closed with the pair
//   idle --confirm, both valid--> submitting --answer none--> closed
//                                     |
//                                     +--error text--> idle, the text under
//                                                      the first field
//   idle --Cancel / Esc--> closed, no result
//
// While submitting the fields are disabled, the confirm button shows a
// spinner and does nothing, and Cancel and Esc do nothing.
//
// Thread: the UI thread.

#include "ui/dialog_route.h"
#include "ui/qv_dialog.h"

#include <qcoro/qcorotask.h>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace qv::detail {

// The trimmed (and transformed) first value and the trimmed name.
struct BandAndName {
  QString first;
  QString name;
  friend bool operator==(const BandAndName&, const BandAndName&) = default;
};

// How typed letters of the first field are capitalised (pasted text is
// taken as it is).
enum class FieldCapitalization { none, characters };

struct BandAndNamePromptInputs {
  QString title;
  QString firstLabel;
  std::optional<QString> firstHint;
  QString initialFirst;
  FieldCapitalization firstCapitalization = FieldCapitalization::none;
  // Applied to the trimmed first value before it is validated and given.
  std::function<QString(const QString&)> firstTransform;
  // The error of a (transformed) first value; none when it is valid.
  std::function<std::optional<QString>(const QString&)> firstValidator;
  QString nameLabel;
  QString initialName;
  QString confirmLabel;
  // The view under the fields; empty: none.
  std::function<QWidget*()> footer;
  // Run on confirm: none for success, else the text to show under the
  // first field. Empty: the dialog closes with the pair at once.
  std::function<QCoro::Task<std::optional<QString>>(QString first, QString name)> asyncSubmit;
};

class BandAndNamePromptDialog : public QvDialog {
  Q_OBJECT
 public:
  BandAndNamePromptDialog(BandAndNamePromptInputs inputs, DialogCloser<BandAndName> closer);

  QLineEdit* firstField() const { return firstField_; }
  QLineEdit* nameField() const { return nameField_; }
  QLabel* firstErrorLabel() const { return firstErrorLabel_; }
  QLabel* nameErrorLabel() const { return nameErrorLabel_; }
  bool submitting() const { return submitting_; }

  // Validates both fields and closes, or runs the submit action; ignored
  // while submitting.
  QCoro::Task<> submit();

 private:
  // The first field's value as it would be given.
  QString firstValue() const;
  bool firstValid() const;
  void onFirstEnter();
  // Errors, enabled states and the frame for the state now.
  void refresh();
  QvDialogSpec specNow();

  BandAndNamePromptInputs inputs_;
  DialogCloser<BandAndName> closer_;
  QLineEdit* firstField_ = nullptr;
  QLineEdit* nameField_ = nullptr;
  QLabel* firstErrorLabel_ = nullptr;
  QLabel* nameErrorLabel_ = nullptr;
  std::optional<QString> firstError_;
  std::optional<QString> nameError_;
  bool submitting_ = false;
};

// Shows the dialog over the navigator nearest `context` and gives the pair,
// or none when cancelled. Throws StateError without a navigator.
QCoro::Task<std::optional<BandAndName>> showBandAndNamePromptDialog(QWidget* context, BandAndNamePromptInputs inputs);

}  // namespace qv::detail
