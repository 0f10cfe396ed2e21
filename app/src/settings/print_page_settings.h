#pragma once

// The paper, margins, columns and line spacing the print preview last used,
// in the settings table under "print_paper", "print_margins",
// "print_columns" and "print_line_spacing" (each the value name).

#include "repositories/settings_repository.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

enum class PrintPaper { letter, a4 };
enum class PrintMargins { standard, narrow };
enum class PrintColumns { one, two, auto_ };
enum class PrintLineSpacing { compact, normal, relaxed, doubleSpaced };

// Value names ("letter", "auto", "doubleSpaced", …) and labels ("Letter",
// "Auto", "Double", …). Pure.
QString valueName(PrintPaper paper);
QString labelOf(PrintPaper paper);
QString valueName(PrintMargins margins);
QString labelOf(PrintMargins margins);
QString valueName(PrintColumns columns);
QString labelOf(PrintColumns columns);
QString valueName(PrintLineSpacing spacing);
QString labelOf(PrintLineSpacing spacing);

// The margin on every side, in inches (0.4 or 0.25).
double marginInches(PrintMargins margins);
// The number of columns; 0 means chosen automatically.
int columnCount(PrintColumns columns);
// The factor applied to the base line height (1.16 to 2.32).
double lineHeightFactor(PrintLineSpacing spacing);

// The region (country) code of the system locale as the platform reports it;
// none when the locale names no region. UI thread or any.
std::optional<QString> deviceRegion();

// Letter for the American regions that use it (US, CA, MX, CL, CO, CR, DO,
// SV, GT, NI, PA, PH, PR, VE, in any letter case), a4 for every other
// region and for none. Pure.
PrintPaper paperForRegion(const std::optional<QString>& region);

// Where the region comes from: deviceRegion, or another source in tests.
using RegionSource = std::function<std::optional<QString>()>;

// One value of each choice. Immutable.
struct PrintPageSettings {
  PrintPaper paper = PrintPaper::a4;
  PrintMargins margins = PrintMargins::standard;
  PrintColumns columns = PrintColumns::one;
  PrintLineSpacing lineSpacing = PrintLineSpacing::compact;

  friend bool operator==(const PrintPageSettings&, const PrintPageSettings&) = default;

  // Reads the four keys one after another: a stored value name wins, any
  // other text and no text give the default (standard, one, compact; the
  // paper of the region, worked out at each load). Nothing is rewritten.
  // Table errors reach the caller. UI thread.
  static QCoro::Task<PrintPageSettings> load(std::shared_ptr<const SettingsRepository> repository,
                                             RegionSource region = deviceRegion);

  // Each stores the value name under its key; table errors reach the caller.
  static QCoro::Task<> savePaper(std::shared_ptr<const SettingsRepository> repository, PrintPaper paper);
  static QCoro::Task<> saveMargins(std::shared_ptr<const SettingsRepository> repository, PrintMargins margins);
  static QCoro::Task<> saveColumns(std::shared_ptr<const SettingsRepository> repository, PrintColumns columns);
  static QCoro::Task<> saveLineSpacing(std::shared_ptr<const SettingsRepository> repository, PrintLineSpacing spacing);
};

}  // namespace qv
