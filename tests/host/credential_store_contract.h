#pragma once

// What every CredentialStore promises, run over each implementation: the
// cases live in credential_store_contract.cpp, the instances beside the
// tests of each implementation.

#include "support/contract_suite.h"
#include "vault/credential_store.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace qv::test {

// A fresh, empty store, or (store null) why there can be none here.
struct CredentialStoreOrReason {
  std::shared_ptr<vault::CredentialStore> store;
  std::string unavailable;
};

using CredentialStoreImplementation = ContractImplementation<CredentialStoreOrReason>;

class CredentialStoreContract : public ::testing::TestWithParam<CredentialStoreImplementation> {
 protected:
  void SetUp() override;

  vault::CredentialStore& store() { return *store_; }

 private:
  std::shared_ptr<vault::CredentialStore> store_;
};

}  // namespace qv::test
