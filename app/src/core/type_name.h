#pragma once

#include <QString>
#include <typeinfo>

namespace qv {

// The readable name of `type` as the source spells it ("qv::SectionCard"),
// or the compiler's own name where it cannot be demangled. Any thread.
QString readableTypeName(const std::type_info& type);

}  // namespace qv
