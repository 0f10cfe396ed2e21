#pragma once

// The display settings kept in the settings table. Each controller holds the
// value it was loaded with and the repository it was loaded from; a setter
// publishes first (listeners and views update at once) and then stores, and
// does nothing for the value it already holds. A failed store reaches the
// setter's caller; the published value stays for the run.
//
// Thread: the UI thread. The controllers live for the process.

#include "chordpro/notation.h"
#include "repositories/settings_repository.h"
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

// A table-backed controller; `Self` names its codec with a static codec().
template <class Self, class T>
class TableSettingController : public SettingController<T> {
 public:
  TableSettingController(std::shared_ptr<const SettingsRepository> repository, T value)
      : SettingController<T>(std::move(value)), repository_(std::move(repository)) {}

  // The controller over the stored value; read errors reach the caller.
  static QCoro::Task<std::unique_ptr<Self>> load(std::shared_ptr<const SettingsRepository> repository) {
    const std::optional<QString> stored = co_await repository->get(QStringView(Self::codec().key).toString());
    co_return std::make_unique<Self>(std::move(repository), Self::codec().read(stored));
  }

  // The repository the value is stored through; never null.
  const std::shared_ptr<const SettingsRepository>& repository() const { return repository_; }

 protected:
  // Publishes, then stores; completes once the store has finished.
  QCoro::Task<> change(T next) {
    if (!this->publish(next)) co_return;
    // Copied before suspending: nothing of the controller is touched after.
    const auto repository = repository_;
    co_await repository->set(QStringView(Self::codec().key).toString(), Self::codec().write(next));
  }

 private:
  std::shared_ptr<const SettingsRepository> repository_;
};

// "chart_font_family": the value name; system by default. Loaded in "Chart
// font initialization".
class ChartFontController : public TableSettingController<ChartFontController, ChartFontChoice> {
 public:
  using TableSettingController::TableSettingController;
  static const TableSettingCodec<ChartFontChoice>& codec();
  QCoro::Task<> setFont(ChartFontChoice font) { return change(font); }
};

// "chord_notation": "standard" or "german"; standard by default. Loaded in
// "Chord notation initialization".
class ChordNotationController : public TableSettingController<ChordNotationController, ChordNotation> {
 public:
  using TableSettingController::TableSettingController;
  static const TableSettingCodec<ChordNotation>& codec();
  QCoro::Task<> setNotation(ChordNotation notation) { return change(notation); }
};

// "chord_position": "above" or "inline"; above by default. Loaded in "Chord
// position initialization".
class ChordPositionController : public TableSettingController<ChordPositionController, ChordPosition> {
 public:
  using TableSettingController::TableSettingController;
  static const TableSettingCodec<ChordPosition>& codec();
  QCoro::Task<> setPosition(ChordPosition position) { return change(position); }
};

// "chord_shading": "off", "on" for soft, "strong"; off by default. Loaded in
// "Chord shading initialization".
class ChordShadingController : public TableSettingController<ChordShadingController, ChordShading> {
 public:
  using TableSettingController::TableSettingController;
  static const TableSettingCodec<ChordShading>& codec();
  QCoro::Task<> setShading(ChordShading shading) { return change(shading); }
};

// "section_heading_colours": whether section headings are coloured; true
// only for exactly "true". Loaded in "Section colour initialization".
class SectionColourController : public TableSettingController<SectionColourController, bool> {
 public:
  using TableSettingController::TableSettingController;
  static const TableSettingCodec<bool>& codec();
  QCoro::Task<> setEnabled(bool enabled) { return change(enabled); }
};

}  // namespace qv
