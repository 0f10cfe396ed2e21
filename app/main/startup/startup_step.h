#pragma once

#include "core/exit_flag.h"
#include "main/startup/startup_failure.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <optional>
#include <type_traits>

namespace qv {

// Throws StartupStoppedByExit when the exit flag is set.
void stopStartupIfExiting();

// Runs one labelled start-up step: a failure of `action` becomes a
// StartupFailure with the label and the path "(unknown)"; a success after
// which the exit flag is set throws StartupStoppedByExit; else the action's
// result. UI thread.
template <class T>
QCoro::Task<T> startupStep(QString label, std::function<QCoro::Task<T>()> action) {
  std::exception_ptr failure;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await action();
    } else {
      result.emplace(co_await action());
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    throw StartupFailure::from(QStringView(kUnknownDatabasePath).toString(), failure, stackTextOf(failure), label);
  }
  stopStartupIfExiting();
  if constexpr (!std::is_void_v<T>) co_return std::move(*result);
}

}  // namespace qv
