/*
 * Runs the shared CredentialStoreContract tests against the in-memory store; the factory makes a
 * new store on each call and leaves the reason for having none empty.
 */
#include "vault/in_memory_credential_store.h"
#include "credential_store_contract.h"

namespace qv::test {
namespace {

INSTANTIATE_TEST_SUITE_P(, CredentialStoreContract,
                         ::testing::Values(CredentialStoreImplementation{
                             "InMemory",
                             [] {
                               return CredentialStoreOrReason{std::make_shared<vault::InMemoryCredentialStore>(), {}};
                             }}),
                         implementationName);

}  // namespace
}  // namespace qv::test
