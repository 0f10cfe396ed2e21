/*
 * Runs isNetworkFailure over a table of exceptions and checks its verdict on each. RemoteCallError
 * and CodedError appear with both verdicts, so their code decides and not their type: 14 and 4
 * count as network failures, 7 does not. A null exception pointer must give false.
 */
#include "net/network_failure.h"

#include "core/coded_error.h"
#include "core/time_limit.h"
#include "sync/remote/remote_entity_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// E is the concrete type at each call, so the exception is stored whole and not sliced to a base
// class.
template <class E>
std::exception_ptr made(E error) {
  return std::make_exception_ptr(std::move(error));
}

struct FailureCase {
  const char* name;
  // A factory, so each exception is made only when its row is checked.
  std::function<std::exception_ptr()> error;
  bool network;
};

TEST(NetworkFailure, TellsTransportTimeOutAndUnreachableCallsFromEverythingElse) {
  const std::vector<FailureCase> cases = {
      {"transport", [] { return made(NetworkTransportError(u"Connection refused"_s)); }, true},
      {"time-out", [] { return made(TimeoutError(u"Timed out"_s)); }, true},
      {"grpc unavailable", [] { return made(RemoteCallError(14, u"down"_s)); }, true},
      {"grpc deadline", [] { return made(RemoteCallError(4, u"late"_s)); }, true},
      {"grpc permission", [] { return made(RemoteCallError(7, u"no"_s)); }, false},
      {"storage transport", [] { return made(CodedError(u"network-request-failed"_s, u"x"_s)); }, true},
      {"storage refusal", [] { return made(CodedError(u"unauthorized"_s, u"x"_s)); }, false},
      {"state", [] { return made(StateError(u"Not signed in"_s)); }, false},
      {"standard", [] { return made(std::runtime_error("boom")); }, false},
      {"null", [] { return std::exception_ptr(); }, false},
  };
  for (const FailureCase& c : cases) EXPECT_EQ(isNetworkFailure(c.error()), c.network) << c.name;
}

}  // namespace
