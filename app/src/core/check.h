#pragma once

// QV_CHECK(condition, message): for the few places where going on past a
// broken invariant would lose or corrupt stored data. When `condition` is
// false it writes "check failed at <file>:<line>: <message>" as a debug line
// and aborts the process at once, without teardown, in every build type
// (unlike Q_ASSERT). Everything else throws or logs and goes on.
// `message` (a QString) is evaluated only when the check fails. Any thread.

#include <QString>

namespace qv::check_detail {
[[noreturn]] void failCheck(const char* file, int line, const QString& message);
}  // namespace qv::check_detail

#define QV_CHECK(condition, message)                                \
  do {                                                              \
    if (!(condition)) [[unlikely]]                                  \
      ::qv::check_detail::failCheck(__FILE__, __LINE__, (message)); \
  } while (false)
