#pragma once

#include "ui/window/screen_info.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qv::test {

// Displays as the test sets them; a call named in `failing` ("displays",
// "primaryDisplayId", "cursorPoint") throws StateError.
class FakeScreens final : public ScreenInfo {
 public:
  std::vector<ScreenDisplay> displays() override;
  std::optional<QString> primaryDisplayId() override;
  std::optional<QPointF> cursorPoint() override;

  std::vector<ScreenDisplay> screens;
  std::optional<QString> primary;
  std::optional<QPointF> cursor;
  QStringList failing;

 private:
  void failIfNamed(const QString& call) const;
};

}  // namespace qv::test
