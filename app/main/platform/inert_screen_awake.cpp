#include "main/platform/platform_screen_awake.h"

namespace qv {
namespace {

// Platforms without a facility keep the screen as the system decides.
class InertScreenAwake final : public ScreenAwake {
 public:
  void acquire() override {}
  void release() override {}
};

}  // namespace

ScreenAwake& processScreenAwake() {
  static InertScreenAwake awake;
  return awake;
}

}  // namespace qv
