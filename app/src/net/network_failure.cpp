/*
 * Classifies a stored exception by rethrowing it and letting the first matching handler answer, so
 * nothing escapes to the caller.
 */
#include "net/network_failure.h"

#include "core/coded_error.h"
#include "core/time_limit.h"
#include "sync/remote/remote_entity_store.h"

namespace qv {

namespace {

constexpr int kGrpcDeadlineExceeded = 4;

}  // namespace

bool isNetworkFailure(std::exception_ptr error) {
  // Answered first, since std::rethrow_exception requires a non-null pointer.
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const NetworkTransportError&) {
    return true;
  } catch (const TimeoutError&) {
    return true;
  } catch (const RemoteCallError& call) {
    return call.code() == kGrpcUnavailable || call.code() == kGrpcDeadlineExceeded;
  } catch (const CodedError& coded) {
    return coded.code() == QStringLiteral("network-request-failed");
  } catch (...) {
    return false;
  }
}

}  // namespace qv
