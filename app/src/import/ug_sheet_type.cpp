/*
 * Gives each sheet kind two separate texts, one for matching the service's data and one for
 * display. The way back from a site name compares against the forward mapping, so the names are
 * spelled in one place only.
 */
#include "import/ug_sheet_type.h"

namespace qv {

QString ugSiteTypeName(UgSheetType type) {
  switch (type) {
    case UgSheetType::chords: return QStringLiteral("Chords");
    case UgSheetType::tab: return QStringLiteral("Tabs");
    case UgSheetType::bass: return QStringLiteral("Bass Tabs");
    case UgSheetType::ukulele: return QStringLiteral("Ukulele Chords");
    case UgSheetType::drums: return QStringLiteral("Drum Tabs");
  }
  // Reached only by a value outside the enumerators; gives a null string.
  return {};
}

QString ugSheetTypeLabel(UgSheetType type) {
  switch (type) {
    case UgSheetType::chords: return QStringLiteral("Chords");
    case UgSheetType::tab: return QStringLiteral("Tab");
    case UgSheetType::bass: return QStringLiteral("Bass");
    case UgSheetType::ukulele: return QStringLiteral("Ukulele");
    case UgSheetType::drums: return QStringLiteral("Drums");
  }
  return {};
}

std::optional<UgSheetType> ugSheetTypeFromSiteName(QStringView name) {
  for (const UgSheetType type : kUgSheetTypes) {
    if (name == ugSiteTypeName(type)) return type;
  }
  return std::nullopt;
}

}  // namespace qv
