#pragma once

#include <QObject>

namespace qv::test {

// Holds what waits for it until the test opens it.
class Gate : public QObject {
  Q_OBJECT

 public:
  void open() { emit opened(); }

 signals:
  void opened();
};

}  // namespace qv::test
