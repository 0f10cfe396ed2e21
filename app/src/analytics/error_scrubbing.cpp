#include "analytics/error_scrubbing.h"

#include "core/coded_error.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace qv {
namespace {

QString readableName(const std::type_info* type) {
  if (!type) return QStringLiteral("unknown");
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                   std::free);
  return QString::fromLatin1(status == 0 && demangled ? demangled.get() : type->name());
}

}  // namespace

ScrubbedParts scrubbedParts(std::exception_ptr error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const CodedError& e) {
    return {readableName(&typeid(e)), e.code()};
  } catch (const std::exception& e) {
    return {readableName(&typeid(e)), std::nullopt};
  } catch (...) {
    return {readableName(abi::__cxa_current_exception_type()), std::nullopt};
  }
}

}  // namespace qv
