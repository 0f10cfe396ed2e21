#include "core/ecma_regex.h"

#include "core/errors.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QHash>
#include <QList>
#include <algorithm>
#include <new>
#include <optional>
#include <set>
#include <vector>

namespace qv {
namespace {

// ECMAScript WhiteSpace and LineTerminator, as the body of a character class.
const QString kSpaceSet = QStringLiteral(
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
    "\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");
const QString kLineTerminators = QStringLiteral("\\n\\r\\x{2028}\\x{2029}");

bool isHex(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

QString unitEscape(char16_t unit) { return QStringLiteral("\\x{%1}").arg(unsigned(unit), 0, 16); }

// The non-ASCII code units that a caseless pattern takes for one another:
// those with the same ECMAScript Canonicalize (without the u flag), which is
// a unit's upper case when that is one unit and not an ASCII one. Each unit
// that has partners maps to its whole class. Built on first use; ASCII
// letters are left to PCRE2's own caseless matching.
const QHash<char16_t, QList<char16_t>>& caseClasses() {
  static const QHash<char16_t, QList<char16_t>> classes = [] {
    const auto canonical = [](char16_t unit) {
      const QChar c(unit);
      const QString upper = QString::fromRawData(&c, 1).toUpper();
      return upper.size() == 1 && upper[0].unicode() >= 128 ? upper[0].unicode() : unit;
    };
    QHash<char16_t, QList<char16_t>> byCanonical;
    for (char32_t u = 128; u <= 0xFFFF; ++u) {
      const auto unit = static_cast<char16_t>(u);
      if (const char16_t c = canonical(unit); c != unit) byCanonical[c].append(unit);
    }
    QHash<char16_t, QList<char16_t>> out;
    for (auto it = byCanonical.begin(); it != byCanonical.end(); ++it) {
      QList<char16_t> members = it.value();
      if (canonical(it.key()) == it.key()) members.append(it.key());
      if (members.size() < 2) continue;
      for (const char16_t member : members) out.insert(member, members);
    }
    return out;
  }();
  return classes;
}

// One item of a character class body: a code unit, a literal "-", or a set
// (an escape such as \d, which has no unit).
struct ClassAtom {
  std::optional<char16_t> unit;
  bool dash = false;
};

// The caseless partners of the class's units and ranges that the class does
// not hold yet, as class items.
QString casePartnerItems(const std::vector<ClassAtom>& atoms) {
  std::set<char16_t> partners;
  for (size_t k = 0; k < atoms.size(); ++k) {
    if (!atoms[k].unit) continue;
    const char16_t low = *atoms[k].unit;
    char16_t high = low;
    if (k + 2 < atoms.size() && atoms[k + 1].dash && atoms[k + 2].unit) {
      high = *atoms[k + 2].unit;
      k += 2;
    }
    if (high < 128) continue;
    const auto& classes = caseClasses();
    for (char32_t u = std::max<char32_t>(low, 128); u <= high; ++u) {
      const auto found = classes.constFind(static_cast<char16_t>(u));
      if (found == classes.constEnd()) continue;
      for (const char16_t partner : *found) {
        if (partner < low || partner > high) partners.insert(partner);
      }
    }
  }
  QString out;
  for (const char16_t partner : partners) out += unitEscape(partner);
  return out;
}

// A code unit outside a class: itself, or with caseInsensitive the class of
// its non-ASCII partners.
QString unitOutsideClass(char16_t unit, QString form, bool caseInsensitive) {
  if (!caseInsensitive || unit < 128) return form;
  const auto found = caseClasses().constFind(unit);
  if (found == caseClasses().constEnd()) return form;
  QString out = QStringLiteral("[");
  for (const char16_t partner : *found) out += unitEscape(partner);
  return out + u']';
}

// What one escape stands for: its PCRE2 form, and the code unit when it is
// one.
struct Escape {
  QString form;
  std::optional<char16_t> unit;
};

// Translates one escape starting at pattern[i] == '\\'; advances i past it.
// `inClass` selects the character-class form of \s.
Escape translateEscape(const QString& p, qsizetype& i, bool inClass, bool& negatedSpaceInClass) {
  if (i + 1 >= p.size()) throw ArgumentError(QStringLiteral("Pattern ends with a lone backslash"));
  const QChar c = p[i + 1];
  i += 2;
  const auto hexUnit = [&](qsizetype digits) -> std::optional<Escape> {
    if (i + digits > p.size() || !std::all_of(p.begin() + i, p.begin() + i + digits, isHex)) return std::nullopt;
    const auto unit = static_cast<char16_t>(p.mid(i, digits).toUInt(nullptr, 16));
    i += digits;
    return Escape{unitEscape(unit), unit};
  };
  switch (c.unicode()) {
    case u's': return {inClass ? kSpaceSet : QStringLiteral("[") + kSpaceSet + u']', std::nullopt};
    case u'S':
      if (inClass) {
        negatedSpaceInClass = true;
        return {};
      }
      return {QStringLiteral("[^") + kSpaceSet + u']', std::nullopt};
    case u'v': return {QStringLiteral("\\x{0B}"), u'\v'};
    case u'u': return hexUnit(4).value_or(Escape{QStringLiteral("u"), u'u'});
    case u'x': return hexUnit(2).value_or(Escape{QStringLiteral("x"), u'x'});
    case u'b':
      // Inside a class ECMAScript's \b is a backspace.
      return inClass ? Escape{QStringLiteral("\\x{08}"), u'\b'} : Escape{QStringLiteral("\\b"), std::nullopt};
    case u't': return {QStringLiteral("\\t"), u'\t'};
    case u'n': return {QStringLiteral("\\n"), u'\n'};
    case u'r': return {QStringLiteral("\\r"), u'\r'};
    case u'f': return {QStringLiteral("\\f"), u'\f'};
    default:
      // A letter or digit names a set or a backreference; anything else is
      // the unit itself.
      return {QStringLiteral("\\") + c, c.isLetterOrNumber() ? std::nullopt : std::optional<char16_t>(c.unicode())};
  }
}

// A per-thread match block, grown to the most groups asked for so far.
pcre2_match_data_16* matchData(int groups) {
  struct Block {
    pcre2_match_data_16* data = nullptr;
    int groups = 0;
    ~Block() { pcre2_match_data_free_16(data); }
  };
  static thread_local Block block;
  if (block.groups < groups) {
    pcre2_match_data_free_16(block.data);
    block.data = pcre2_match_data_create_16(static_cast<uint32_t>(groups), nullptr);
    if (!block.data) throw std::bad_alloc();
    block.groups = groups;
  }
  return block.data;
}

// pcre2_match over `text` from `from`; the JIT's stack is small, so a match
// that outgrows it runs again in the interpreter.
int runMatch(const pcre2_code_16* code, QStringView text, qsizetype from, bool anchored, pcre2_match_data_16* data) {
  if (from < 0 || from > text.size()) return PCRE2_ERROR_NOMATCH;
  const auto subject = reinterpret_cast<PCRE2_SPTR16>(text.utf16());
  const uint32_t options = anchored ? PCRE2_ANCHORED : 0;
  const auto size = static_cast<PCRE2_SIZE>(text.size());
  const auto start = static_cast<PCRE2_SIZE>(from);
  int rc = pcre2_match_16(code, subject, size, start, options, data, nullptr);
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
    rc = pcre2_match_16(code, subject, size, start, options | PCRE2_NO_JIT, data, nullptr);
  return rc;
}

}  // namespace

qsizetype EcmaMatch::capturedStart(int group) const {
  return group >= 0 && 2 * group < offsets_.size() ? offsets_[2 * group] : -1;
}

qsizetype EcmaMatch::capturedEnd(int group) const {
  return group >= 0 && 2 * group < offsets_.size() ? offsets_[2 * group + 1] : -1;
}

qsizetype EcmaMatch::capturedLength(int group) const {
  return hasCaptured(group) ? capturedEnd(group) - capturedStart(group) : 0;
}

QStringView EcmaMatch::capturedView(int group) const {
  if (!hasCaptured(group)) return {};
  return text_.mid(capturedStart(group), capturedLength(group));
}

QString EcmaMatch::captured(int group) const {
  if (!hasCaptured(group)) return {};
  // A whole text captured is shared, not copied.
  if (capturedLength(group) == owner_.size() && !owner_.isNull()) return owner_;
  return capturedView(group).toString();
}

EcmaMatch EcmaMatchIterator::next() {
  EcmaMatch current = std::move(next_);
  const qsizetype end = current.capturedEnd();
  next_ = regex_->find(current.owner_, current.text_, end == current.capturedStart() ? end + 1 : end, false);
  return current;
}

QString EcmaRegex::translate(const QString& p, Flags flags) {
  QString out;
  out.reserve(p.size() * 2);
  qsizetype i = 0;
  while (i < p.size()) {
    const QChar c = p[i];
    if (c == u'\\') {
      bool unused = false;
      const Escape escape = translateEscape(p, i, false, unused);
      out += escape.unit ? unitOutsideClass(*escape.unit, escape.form, flags.caseInsensitive) : escape.form;
      continue;
    }
    if (c == u'[') {
      qsizetype j = i + 1;
      const bool negated = j < p.size() && p[j] == u'^';
      if (negated) ++j;
      if (j < p.size() && p[j] == u']') {
        // [] never matches, [^] matches any code unit.
        out += negated ? QStringLiteral("[\\s\\S]") : QStringLiteral("(?!)");
        i = j + 1;
        continue;
      }
      QString body;
      std::vector<ClassAtom> atoms;
      bool negatedSpace = false;
      while (j < p.size() && p[j] != u']') {
        if (p[j] == u'\\') {
          Escape escape = translateEscape(p, j, true, negatedSpace);
          body += escape.form;
          atoms.push_back({escape.unit, false});
        } else {
          // '[' is literal inside an ECMAScript class but opens POSIX classes in PCRE.
          if (p[j] == u'[') body += u'\\';
          body += p[j];
          atoms.push_back({p[j].unicode(), p[j] == u'-'});
          ++j;
        }
      }
      if (j >= p.size()) throw ArgumentError(QStringLiteral("Unterminated character class in pattern"));
      i = j + 1;
      if (flags.caseInsensitive) body += casePartnerItems(atoms);
      if (negatedSpace) {
        if (negated) throw ArgumentError(QStringLiteral("\\S inside a negated class is not supported"));
        out += QStringLiteral("(?:[^") + kSpaceSet + u']';
        if (!body.isEmpty()) out += QStringLiteral("|[") + body + u']';
        out += u')';
      } else {
        out += negated ? QStringLiteral("[^") : QStringLiteral("[");
        out += body + u']';
      }
      continue;
    }
    if (c == u'.') {
      out += flags.dotAll ? QStringLiteral("[\\s\\S]") : QStringLiteral("[^") + kLineTerminators + u']';
    } else if (c == u'$') {
      out += flags.multiLine ? QStringLiteral("(?=[") + kLineTerminators + QStringLiteral("]|\\z)")
                             : QStringLiteral("\\z");
    } else if (c == u'^') {
      out +=
          flags.multiLine ? QStringLiteral("(?<![^") + kLineTerminators + QStringLiteral("])") : QStringLiteral("\\A");
    } else {
      out += unitOutsideClass(c.unicode(), QString(c), flags.caseInsensitive);
    }
    ++i;
  }
  return out;
}

void EcmaRegex::CodeDeleter::operator()(pcre2_real_code_16* code) const { pcre2_code_free_16(code); }

EcmaRegex::EcmaRegex(const QString& pattern) : EcmaRegex(pattern, Flags{}) {}

EcmaRegex::EcmaRegex(const QString& pattern, Flags flags) : translated_(translate(pattern, flags)) {
  // Never UTF nor Unicode properties, whatever the pattern asks: the match is
  // over code units, and \d \w \b stay ASCII.
  uint32_t options = PCRE2_NEVER_UTF | PCRE2_NEVER_UCP;
  if (flags.caseInsensitive) options |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  code_.reset(pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(translated_.utf16()),
                               static_cast<PCRE2_SIZE>(translated_.size()), options, &error, &errorOffset, nullptr));
  if (!code_) {
    char16_t message[256];
    const int length = pcre2_get_error_message_16(error, reinterpret_cast<PCRE2_UCHAR16*>(message), 256);
    throw ArgumentError(
        QStringLiteral("Invalid pattern '%1': %2").arg(pattern, QStringView(message, std::max(length, 0)).toString()));
  }
  uint32_t captures = 0;
  pcre2_pattern_info_16(code_.get(), PCRE2_INFO_CAPTURECOUNT, &captures);
  groups_ = static_cast<int>(captures) + 1;
  // Without a JIT the interpreter matches the same, only slower.
  pcre2_jit_compile_16(code_.get(), PCRE2_JIT_COMPLETE);
}

EcmaRegex::~EcmaRegex() = default;

EcmaMatch EcmaRegex::find(const QString& owner, QStringView text, qsizetype from, bool anchored) const {
  EcmaMatch m;
  pcre2_match_data_16* data = matchData(groups_);
  if (runMatch(code_.get(), text, from, anchored, data) <= 0) return m;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer_16(data);
  m.owner_ = owner;
  m.text_ = text;
  m.offsets_.resize(2 * groups_);
  for (qsizetype k = 0; k < m.offsets_.size(); ++k) {
    m.offsets_[k] = ovector[k] == PCRE2_UNSET ? -1 : static_cast<qsizetype>(ovector[k]);
  }
  return m;
}

EcmaMatch EcmaRegex::match(const QString& text, qsizetype from) const { return find(text, text, from, false); }

EcmaMatch EcmaRegex::match(QStringView text, qsizetype from) const { return find(QString(), text, from, false); }

EcmaMatch EcmaRegex::matchAt(const QString& text, qsizetype from) const { return find(text, text, from, true); }

bool EcmaRegex::hasMatch(QStringView text) const {
  return runMatch(code_.get(), text, 0, false, matchData(groups_)) > 0;
}

EcmaMatchIterator EcmaRegex::globalMatch(const QString& text) const {
  return EcmaMatchIterator(*this, find(text, text, 0, false));
}

QString EcmaRegex::replaceAll(const QString& text, const std::function<QString(const EcmaMatch&)>& replacement) const {
  auto it = globalMatch(text);
  if (!it.hasNext()) return text;
  QString out;
  qsizetype last = 0;
  while (it.hasNext()) {
    const EcmaMatch m = it.next();
    out += QStringView(text).mid(last, m.capturedStart() - last);
    out += replacement(m);
    last = m.capturedEnd();
  }
  out += QStringView(text).mid(last);
  return out;
}

QString EcmaRegex::replaceAll(const QString& text, const QString& literal) const {
  return replaceAll(text, [&literal](const EcmaMatch&) { return literal; });
}

}  // namespace qv
