#pragma once

// The exception a task ends with, for tests that check what a failure says.

#include "support/run_task.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace qv::test {

// Runs `task` and gives the E it failed with; a task that succeeds, or
// fails otherwise, fails the test.
template <class E, class T>
E failureOf(QCoro::Task<T> task) {
  try {
    runTask(std::move(task));
  } catch (const E& e) {
    return e;
  }
  ADD_FAILURE() << "the call did not fail as expected";
  throw std::logic_error("no failure");
}

}  // namespace qv::test
