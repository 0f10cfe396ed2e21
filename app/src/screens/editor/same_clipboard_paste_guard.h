#pragma once

// The title field's guard after a chart came from the clipboard: a paste
// of that same clipboard text into the field (in place of the selection or
// at the cursor) leaves the field as it was; other pastes and typing pass.
// The rule is refusesSameClipboardPaste (chart_paste_rules.h).
//
// Thread: the UI thread. A child of the field it guards.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QLineEdit;

namespace qv {

class SameClipboardPasteGuard final : public QObject {
 public:
  // `refusedText` gives the clipboard text to refuse (none: refuse nothing),
  // asked at each paste.
  SameClipboardPasteGuard(QLineEdit* field, std::function<std::optional<QString>()> refusedText);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* field_;
  std::function<std::optional<QString>()> refusedText_;
};

}  // namespace qv
