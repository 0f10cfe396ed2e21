/*
 * Builds each fallback controller as a function-local static, so the first call creates it and
 * later calls return the same object. One template serves all the controller types: it supplies
 * the empty store and overrides the publish hook to refuse.
 */
#include "settings/inert_settings_controllers.h"

#include "settings/in_memory_settings_repository.h"

namespace qv {

namespace {

template <class Controller, class T>
class Inert final : public Controller {
 public:
  explicit Inert(T value) : Controller(std::make_shared<InMemorySettingsRepository>(), value) {}

 protected:
  // The answer doesn't depend on the value, so one view can't change the default that other views
  // share.
  bool publish(const T&) override { return false; }
};

}  // namespace

ChartFontController& inertChartFontController() {
  static Inert<ChartFontController, ChartFontChoice> fallback(ChartFontChoice::system);
  return fallback;
}

ChordNotationController& inertChordNotationController() {
  static Inert<ChordNotationController, ChordNotation> fallback(ChordNotation::standard);
  return fallback;
}

ChordPositionController& inertChordPositionController() {
  static Inert<ChordPositionController, ChordPosition> fallback(ChordPosition::above);
  return fallback;
}

ChordShadingController& inertChordShadingController() {
  static Inert<ChordShadingController, ChordShading> fallback(ChordShading::off);
  return fallback;
}

SectionColourController& inertSectionColourController() {
  static Inert<SectionColourController, bool> fallback(false);
  return fallback;
}

}  // namespace qv
