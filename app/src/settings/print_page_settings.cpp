/*
 * Describes the print page choices in tables that give each value its stored name and label, and
 * all but the paper a number for the layout. Loading reads four keys one after another and puts a
 * default in place of an absent or unknown name; the paper's default comes from the device's
 * region. Each save writes a single key. Names are written and looked up through the same tables,
 * so a saved choice loads as itself.
 */
#include "settings/print_page_settings.h"

#include "core/text.h"
#include "settings/enum_table.h"

#include <QLocale>
#include <array>

namespace qv {

namespace {

struct PaperEntry {
  PrintPaper value;
  const char16_t* name;
  const char16_t* label;
};
const std::array<PaperEntry, 2> kPapers = {
    {{PrintPaper::letter, u"letter", u"Letter"}, {PrintPaper::a4, u"a4", u"A4"}}};

struct MarginsEntry {
  PrintMargins value;
  const char16_t* name;
  const char16_t* label;
  double inches;
};
const std::array<MarginsEntry, 2> kMargins = {
    {{PrintMargins::standard, u"standard", u"Standard", 0.4}, {PrintMargins::narrow, u"narrow", u"Narrow", 0.25}}};

struct ColumnsEntry {
  PrintColumns value;
  const char16_t* name;
  const char16_t* label;
  int count;
};
// Auto carries 0, which is not a real number of columns, so a caller of columnCount() must handle
// it before dividing by the result.
const std::array<ColumnsEntry, 3> kColumns = {{
    {PrintColumns::one, u"one", u"One", 1},
    {PrintColumns::two, u"two", u"Two", 2},
    {PrintColumns::auto_, u"auto", u"Auto", 0},
}};

struct SpacingEntry {
  PrintLineSpacing value;
  const char16_t* name;
  const char16_t* label;
  double factor;
};
// The widest factor is twice the compact one, 2 x 1.16 = 2.32, and not twice normal's 1.45. Its
// stored name and its label differ, so the two can't be used for each other.
const std::array<SpacingEntry, 4> kSpacings = {{
    {PrintLineSpacing::compact, u"compact", u"Compact", 1.16},
    {PrintLineSpacing::normal, u"normal", u"Normal", 1.45},
    {PrintLineSpacing::relaxed, u"relaxed", u"Relaxed", 1.8},
    {PrintLineSpacing::doubleSpaced, u"doubleSpaced", u"Double", 2.32},
}};

// Entries must be upper case, because paperForRegion() upper-cases the code before it compares.
constexpr std::array<const char16_t*, 14> kLetterRegions = {u"US", u"CA", u"MX", u"CL", u"CO", u"CR", u"DO",
                                                            u"SV", u"GT", u"NI", u"PA", u"PH", u"PR", u"VE"};

// load() and the save functions both take their keys from here, so reading and writing can't drift
// apart.
QString paperKey() { return QStringLiteral("print_paper"); }
QString marginsKey() { return QStringLiteral("print_margins"); }
QString columnsKey() { return QStringLiteral("print_columns"); }
QString spacingKey() { return QStringLiteral("print_line_spacing"); }

}  // namespace

QString valueName(PrintPaper paper) { return fromUtf16Literal(entryOf(kPapers, paper).name); }
QString labelOf(PrintPaper paper) { return fromUtf16Literal(entryOf(kPapers, paper).label); }
QString valueName(PrintMargins margins) { return fromUtf16Literal(entryOf(kMargins, margins).name); }
QString labelOf(PrintMargins margins) { return fromUtf16Literal(entryOf(kMargins, margins).label); }
QString valueName(PrintColumns columns) { return fromUtf16Literal(entryOf(kColumns, columns).name); }
QString labelOf(PrintColumns columns) { return fromUtf16Literal(entryOf(kColumns, columns).label); }
QString valueName(PrintLineSpacing spacing) { return fromUtf16Literal(entryOf(kSpacings, spacing).name); }
QString labelOf(PrintLineSpacing spacing) { return fromUtf16Literal(entryOf(kSpacings, spacing).label); }

double marginInches(PrintMargins margins) { return entryOf(kMargins, margins).inches; }
int columnCount(PrintColumns columns) { return entryOf(kColumns, columns).count; }
double lineHeightFactor(PrintLineSpacing spacing) { return entryOf(kSpacings, spacing).factor; }

std::optional<QString> deviceRegion() {
  const QLocale::Territory territory = QLocale::system().territory();
  // The system locale may name no territory; giving none then makes paperForRegion() choose A4.
  if (territory == QLocale::AnyTerritory) return std::nullopt;
  const QString code = QLocale::territoryToCode(territory);
  if (code.isEmpty()) return std::nullopt;
  return code;
}

// For example "us" becomes "US", which is listed, and gives letter; "GB" is not listed and gives
// A4, as does an absent region.
PrintPaper paperForRegion(const std::optional<QString>& region) {
  if (!region) return PrintPaper::a4;
  const QString code = region->toUpper();
  for (const char16_t* letter : kLetterRegions) {
    if (code == QStringView(letter)) return PrintPaper::letter;
  }
  return PrintPaper::a4;
}

QCoro::Task<PrintPageSettings> PrintPageSettings::load(std::shared_ptr<const SettingsRepository> repository,
                                                       RegionSource region) {
  PrintPageSettings settings;
  const std::optional<QString> paper = co_await repository->get(paperKey());
  // The argument of value_or is evaluated first, so the region source is called on every load,
  // even when a paper is stored; it must therefore not be empty.
  settings.paper = valueNamed(kPapers, paper).value_or(paperForRegion(region()));
  // An error from any of these reads leaves the coroutine before the result is returned, so the
  // caller never gets partly loaded settings.
  const std::optional<QString> margins = co_await repository->get(marginsKey());
  settings.margins = valueNamed(kMargins, margins).value_or(PrintMargins::standard);
  const std::optional<QString> columns = co_await repository->get(columnsKey());
  settings.columns = valueNamed(kColumns, columns).value_or(PrintColumns::one);
  const std::optional<QString> spacing = co_await repository->get(spacingKey());
  // The default is compact, although the table also has an entry named normal.
  settings.lineSpacing = valueNamed(kSpacings, spacing).value_or(PrintLineSpacing::compact);
  co_return settings;
}

// load() doesn't store the paper it derives from the region, so that choice follows the region
// until a paper is saved here.
QCoro::Task<> PrintPageSettings::savePaper(std::shared_ptr<const SettingsRepository> repository, PrintPaper paper) {
  co_await repository->set(paperKey(), valueName(paper));
}

QCoro::Task<> PrintPageSettings::saveMargins(std::shared_ptr<const SettingsRepository> repository,
                                             PrintMargins margins) {
  co_await repository->set(marginsKey(), valueName(margins));
}

QCoro::Task<> PrintPageSettings::saveColumns(std::shared_ptr<const SettingsRepository> repository,
                                             PrintColumns columns) {
  co_await repository->set(columnsKey(), valueName(columns));
}

QCoro::Task<> PrintPageSettings::saveLineSpacing(std::shared_ptr<const SettingsRepository> repository,
                                                 PrintLineSpacing spacing) {
  // The name is stored, not the factor, so changing a factor in the table also applies to choices
  // saved earlier.
  co_await repository->set(spacingKey(), valueName(spacing));
}

}  // namespace qv
