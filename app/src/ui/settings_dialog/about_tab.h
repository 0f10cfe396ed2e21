#pragma once

// The About tab's rows: the reports switch and the build-information
// footer (the row list and the copy itself live with the dialog).
//
// Thread: the UI thread.

#include "config/build_info.h"
#include "core/build_env.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace qv {

class DenseCheckboxRow;
class FocusRing;
class ReportsPreference;

inline constexpr char16_t kReportsSwitchLabel[] = u"Share anonymous usage and crash reports";
inline constexpr char16_t kCopyVersionInfoLabel[] = u"Copy version info";

// The reports switch: a DenseCheckboxRow "Share anonymous usage and crash
// reports" (tooltip key "Space") showing `reports` and following every
// change of it at once, wherever it was made. A click reports the new value
// through on-change; the row itself changes nothing. `reports` outlives the
// row.
class ReportsSettingsRow : public QWidget {
  Q_OBJECT
 public:
  ReportsSettingsRow(const ReportsPreference& reports, bool focused, std::function<void(bool)> onChange,
                     QWidget* parent = nullptr);

  // The ring shows while the row is the dialog's focused row.
  void setFocusedRow(bool focused);
  DenseCheckboxRow* checkboxRow() const { return row_; }

 private:
  DenseCheckboxRow* row_;
};

// The version line. Title "Quorvella™ v" + the version ("Quorvella™ v…"
// while loading), then, off prod, the environment chip 5 px after it;
// the details (the identity line without its version part, empty while
// loading), after " · " on a wide line; a 6-px gap and the 26 x 26 copy
// button (22-px icon, enabled once loaded). From a window 520 wide it is
// one 30-px line; narrower, 48 px with the details under the title. The
// whole line is one button "Copy version info" (tooltip with "Space",
// click cursor once loaded) that runs on-copy once loaded. View keys are
// the objectNames "build-info-version", "build-info-details",
// "build-info-copy", "build-info-footer-line", "build-info-focus" and
// "build-info-tooltip".
class BuildInfoFooter : public QWidget {
  Q_OBJECT
 public:
  // `info` absent: still loading. `onCopy` runs inside runGuarded.
  BuildInfoFooter(std::optional<BuildInfo> info, Env env, bool focused, std::function<void()> onCopy,
                  QWidget* parent = nullptr);

  void setBuildInfo(std::optional<BuildInfo> info);
  void setFocusedRow(bool focused);
  bool isLoaded() const { return info_.has_value(); }
  // The narrow form of a window under 520 wide.
  bool isNarrow() const;

  QLabel* titleView() const { return title_; }
  QLabel* detailsView() const { return details_; }
  QToolButton* copyButton() const { return copy_; }
  QWidget* line() const { return line_; }
  FocusRing* ring() const { return ring_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void refresh();
  void arrange();

  std::optional<BuildInfo> info_;
  Env env_;
  std::function<void()> onCopy_;
  QWidget* tooltipArea_;
  FocusRing* ring_;
  QWidget* line_;
  QLabel* title_;
  QWidget* chip_;
  QLabel* details_;
  QToolButton* copy_;
  bool arrangedNarrow_ = false;
};

// The details of the footer: the identity line split at " · " without its
// first (version) part, joined again; empty while not loaded.
QString buildInfoDetails(const std::optional<BuildInfo>& info);

}  // namespace qv
