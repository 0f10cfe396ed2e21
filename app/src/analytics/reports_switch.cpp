/*
 * Turns a switch of the reports setting into ordered follow-up work. The preference write starts
 * first, outside the chain; a followUp step then awaits it and brings crash reporting, telemetry
 * and diagnostics in line with the choice.
 */
#include "analytics/reports_switch.h"

#include "analytics/crash_reporting.h"
#include "analytics/desktop_diagnostics.h"
#include "analytics/desktop_reporting.h"
#include "analytics/desktop_telemetry.h"
#include "analytics/reports_preference.h"
#include "core/serial_chain.h"

#include <memory>

namespace qv {
namespace {

std::unique_ptr<SerialChain>& pendingSlot() {
  static auto chain = std::make_unique<SerialChain>();
  return chain;
}

// A Task can only be moved, so the shared pointer lets the lambda that carries it be copied.
QCoro::Task<> followUp(bool enabled, std::shared_ptr<QCoro::Task<>> writing) {
  co_await std::move(*writing);
  const ReportsPreference& reports = *desktopReporting().reports;
  // After a quick on and off, the first step finds the value already false and leaves the work to
  // the second.
  if (enabled && !reports.value()) co_return;
  setCrashReportingEnabled(enabled);
  if (!enabled) {
    QCoro::Task<> discarding = discardDesktopTelemetry();
    co_await std::move(discarding);
    co_return;
  }
  QCoro::Task<> starting = initDesktopTelemetry();
  co_await std::move(starting);
  initDesktopDiagnostics();
}

}  // namespace

QCoro::Task<> setReportsCollectionEnabled(bool enabled) {
  try {
    // Eager: the value and the count change before this call returns.
    auto writing = std::make_shared<QCoro::Task<>>(desktopReporting().reports->store(enabled));
    if (!enabled) clearDesktopDiagnostics();
    QCoro::Task<> chained = pendingSlot()->run<void>([enabled, writing] { return followUp(enabled, writing); });
    co_await std::move(chained);
  } catch (...) {
    // The in-memory value already holds the user's choice.
  }
}

namespace detail {

void resetSwitchState() { pendingSlot() = std::make_unique<SerialChain>(); }

}  // namespace detail
}  // namespace qv
