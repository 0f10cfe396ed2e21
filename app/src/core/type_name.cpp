/*
 * Demangles type names through the C++ ABI library.
 */
#include "core/type_name.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>

namespace qv {

QString readableTypeName(const std::type_info& type) {
  int status = 0;
  // The demangler allocates its result with malloc, so free has to release it.
  const std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                         std::free);
  return QString::fromLatin1(status == 0 && demangled ? demangled.get() : type.name());
}

}  // namespace qv
