#pragma once

// The enumerations stored in enumeration columns (as their value names) and
// what the tables need to know of them. Header only; any thread.

#include <array>
#include <cstddef>
#include <type_traits>

namespace qv {

// Who sees a note: every band member, or only its owner. Stored as "band" or
// "private" in notes.visibility.
enum class NoteVisibility { Band, Private };

// A member's role in a band. Stored as "leader", "member" or "contributor" in
// memberships.role.
enum class MembershipRole { Leader, Member, Contributor };

// For each stored enumeration: its type name (printed forms) and its value
// names in declaration order, so that names[int(value)] is the stored text.
template <class E>
struct EnumNames;

template <>
struct EnumNames<NoteVisibility> {
  static constexpr const char16_t* typeName = u"NoteVisibility";
  static constexpr std::array<const char16_t*, 2> values{u"band", u"private"};
};

template <>
struct EnumNames<MembershipRole> {
  static constexpr const char16_t* typeName = u"MembershipRole";
  static constexpr std::array<const char16_t*, 3> values{u"leader", u"member", u"contributor"};
};

template <class E>
concept StoredEnum = std::is_enum_v<E> && requires {
  EnumNames<E>::values;
};

}  // namespace qv
