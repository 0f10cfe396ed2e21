#pragma once

// The display settings kept in the settings table. Each controller holds the
// value it was loaded with and the repository it was loaded from; a setter
// publishes first (listeners and views update at once) and then stores, and
// does nothing for the value it already holds. A failed store reaches the
// setter's caller; the published value stays for the run.
//
// Thread: the UI thread. The controllers live for the process.

#include "chordpro/notation.h"
#include "repository/settings_repository.h"
#include "settings/chart_font_choice.h"
#include "settings/chord_display_options.h"
#include "settings/setting_controller.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <memory>
#include <optional>

namespace qv {

// One setting of the table: its key and how its value reads and is written.
template <class T>
struct TableSettingCodec {
  const char16_t* key;
  T (*read)(const std::optional<QString>& stored);
  QString (*write)(T value);
};

template <class T>
class TableSettingController : public SettingController<T> {
 public:
  // The repository the value is stored through; never null.
  const std::shared_ptr<const SettingsRepository>& repository() const { return repository_; }

 protected:
  TableSettingController(TableSettingCodec<T> codec, std::shared_ptr<const SettingsRepository> repository, T value)
      : SettingController<T>(std::move(value)), codec_(codec), repository_(std::move(repository)) {}

  // Publishes, then stores; completes once the store has finished.
  QCoro::Task<> change(T next) {
    if (!this->publish(next)) co_return;
    // Copied before suspending: nothing of the controller is touched after.
    const auto repository = repository_;
    co_await repository->set(QStringView(codec_.key).toString(), codec_.write(next));
  }

 private:
  TableSettingCodec<T> codec_;
  std::shared_ptr<const SettingsRepository> repository_;
};

// "chart_font_family": the value name; system by default.
class ChartFontController : public TableSettingController<ChartFontChoice> {
 public:
  ChartFontController(std::shared_ptr<const SettingsRepository> repository, ChartFontChoice value);
  // "Chart font initialization". Read errors reach the caller.
  static QCoro::Task<std::unique_ptr<ChartFontController>> load(std::shared_ptr<const SettingsRepository> repository);
  QCoro::Task<> setFont(ChartFontChoice font) { return change(font); }
};

// "chord_notation": "standard" or "german"; standard by default.
class ChordNotationController : public TableSettingController<ChordNotation> {
 public:
  ChordNotationController(std::shared_ptr<const SettingsRepository> repository, ChordNotation value);
  // "Chord notation initialization".
  static QCoro::Task<std::unique_ptr<ChordNotationController>> load(
      std::shared_ptr<const SettingsRepository> repository);
  QCoro::Task<> setNotation(ChordNotation notation) { return change(notation); }
};

// "chord_position": "above" or "inline"; above by default.
class ChordPositionController : public TableSettingController<ChordPosition> {
 public:
  ChordPositionController(std::shared_ptr<const SettingsRepository> repository, ChordPosition value);
  // "Chord position initialization".
  static QCoro::Task<std::unique_ptr<ChordPositionController>> load(
      std::shared_ptr<const SettingsRepository> repository);
  QCoro::Task<> setPosition(ChordPosition position) { return change(position); }
};

// "chord_shading": "off", "on" for soft, "strong"; off by default.
class ChordShadingController : public TableSettingController<ChordShading> {
 public:
  ChordShadingController(std::shared_ptr<const SettingsRepository> repository, ChordShading value);
  // "Chord shading initialization".
  static QCoro::Task<std::unique_ptr<ChordShadingController>> load(
      std::shared_ptr<const SettingsRepository> repository);
  QCoro::Task<> setShading(ChordShading shading) { return change(shading); }
};

// "section_heading_colours": whether section headings are coloured; true
// only for exactly "true".
class SectionColourController : public TableSettingController<bool> {
 public:
  SectionColourController(std::shared_ptr<const SettingsRepository> repository, bool value);
  // "Section colour initialization".
  static QCoro::Task<std::unique_ptr<SectionColourController>> load(
      std::shared_ptr<const SettingsRepository> repository);
  QCoro::Task<> setEnabled(bool enabled) { return change(enabled); }
};

}  // namespace qv
