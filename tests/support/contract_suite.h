#pragma once

// A contract suite is one TEST_P fixture over an interface, instantiated once
// per implementation, so that a stand-in is held to what the real one does.

#include <functional>
#include <ostream>
#include <string>

namespace qv::test {

// One implementation a contract suite runs over: its name in the test names
// and a factory of fresh, empty subjects (over what the fixture gives it).
template <class Subject, class... FixtureParts>
struct ContractImplementation {
  std::string name;
  std::function<Subject(FixtureParts...)> make;

  friend void PrintTo(const ContractImplementation& implementation, std::ostream* out) { *out << implementation.name; }
};

// The name generator of INSTANTIATE_TEST_SUITE_P: "Suite.Case/<name>".
inline constexpr auto implementationName = [](const auto& info) { return info.param.name; };

}  // namespace qv::test
