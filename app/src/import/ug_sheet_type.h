#pragma once

// The kinds of sheet the chart service offers, in the order the service's
// pickers list them, with the type name the service's page data uses and
// the short label the picker shows. Pure values; any thread.

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace qv {

enum class UgSheetType { chords, tab, bass, ukulele, drums };

// Every kind, in order.
inline constexpr std::array<UgSheetType, 5> kUgSheetTypes = {UgSheetType::chords, UgSheetType::tab, UgSheetType::bass,
                                                             UgSheetType::ukulele, UgSheetType::drums};

// "Chords", "Tabs", "Bass Tabs", "Ukulele Chords", "Drum Tabs".
QString ugSiteTypeName(UgSheetType type);
// "Chords", "Tab", "Bass", "Ukulele", "Drums".
QString ugSheetTypeLabel(UgSheetType type);
// The kind whose site type name is exactly `name` (case-sensitive); none
// for any other text.
std::optional<UgSheetType> ugSheetTypeFromSiteName(QStringView name);

}  // namespace qv
