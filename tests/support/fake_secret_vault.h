#pragma once
// An in-memory secret store for tests; can pretend that no secret store is reachable.

#include "platform/platform.h"

#include <memory>
#include <optional>
#include <string>

struct FakeSecrets {
    std::optional<std::string> token;
    bool unavailable = false; // writes throw VaultUnavailable, reads give none
    bool failWrites = false;  // writes throw VaultError
};

class FakeSecretVault final : public platform::SecretVault {
public:
    explicit FakeSecretVault(std::shared_ptr<FakeSecrets> state) : state(std::move(state)) {}
    std::optional<std::string> read() override { return state->unavailable ? std::nullopt : state->token; }
    void write(const std::string& token) override {
        if (state->unavailable)
            throw platform::VaultUnavailable("No secret store is available");
        if (state->failWrites)
            throw platform::VaultError("The secret store refused the sign-in");
        state->token = token;
    }
    void clear() override {
        if (!state->unavailable)
            state->token.reset();
    }

private:
    std::shared_ptr<FakeSecrets> state;
};
