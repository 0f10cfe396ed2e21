/*
 * Answers display queries from fields the test fills in; each query first passes its own name to
 * failIfNamed, which throws before any value is returned if the test listed that name.
 */
#include "fake_screens.h"

#include "core/errors.h"

namespace qv::test {

void FakeScreens::failIfNamed(const QString& call) const {
  if (failing.contains(call)) throw StateError(call + QStringLiteral(" failed"));
}

std::vector<ScreenDisplay> FakeScreens::displays() {
  failIfNamed(QStringLiteral("displays"));
  return screens;
}

std::optional<QString> FakeScreens::primaryDisplayId() {
  failIfNamed(QStringLiteral("primaryDisplayId"));
  return primary;
}

std::optional<QPointF> FakeScreens::cursorPoint() {
  failIfNamed(QStringLiteral("cursorPoint"));
  return cursor;
}

}  // namespace qv::test
