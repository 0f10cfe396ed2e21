#pragma once

// Chart texts written line by line in a test.

#include <QString>
#include <QStringList>
#include <initializer_list>

namespace qv::test {

// The lines joined with "\n", the last without one.
inline QString joined(std::initializer_list<const char*> parts) {
  QStringList out;
  for (const char* part : parts) out.push_back(QString::fromUtf8(part));
  return out.join(u'\n');
}

// The lines joined with "\n", the last with one too.
inline QString terminated(std::initializer_list<const char*> parts) { return joined(parts) + u'\n'; }

}  // namespace qv::test
