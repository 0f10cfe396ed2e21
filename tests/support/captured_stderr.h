#pragma once

// The standard error of a test, captured while this object lives (the log
// lines of the code under test), to read and to show with a failure.

#include <gtest/gtest.h>
#include <QString>

namespace qv::test {

class CapturedStderr {
 public:
  CapturedStderr() { testing::internal::CaptureStderr(); }
  ~CapturedStderr() {
    if (capturing_) finish();
  }
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;

  // Everything written since the capture began; the capture goes on.
  QString text() {
    if (!capturing_) return text_;
    text_ += QString::fromStdString(testing::internal::GetCapturedStderr());
    testing::internal::CaptureStderr();
    return text_;
  }
  // Ends the capture and gives everything written; writes it out again when
  // the running test failed, where it tells what the code did.
  QString finish() {
    if (capturing_) text_ += QString::fromStdString(testing::internal::GetCapturedStderr());
    capturing_ = false;
    if (testing::Test::HasFailure()) std::fprintf(stderr, "%s", qPrintable(text_));
    return text_;
  }

 private:
  QString text_;
  bool capturing_ = true;
};

}  // namespace qv::test
