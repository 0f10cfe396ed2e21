/*
 * Rethrows a stored exception and lets the handlers sort it, keeping the runtime type's name and,
 * for a CodedError, its code; no message text is read.
 */
#include "analytics/error_scrubbing.h"

#include "core/coded_error.h"
#include "core/type_name.h"

#include <cxxabi.h>
#include <typeinfo>

namespace qv {
namespace {

QString readableName(const std::type_info* type) { return type ? readableTypeName(*type) : QStringLiteral("unknown"); }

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
    // There is no object to apply typeid to here, so the C++ ABI is asked for the type in flight.
    return {readableName(abi::__cxa_current_exception_type()), std::nullopt};
  }
}

}  // namespace qv
