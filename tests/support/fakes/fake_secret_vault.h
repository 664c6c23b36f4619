#pragma once
// An in-memory secret store for tests; can pretend that no secret store is reachable.

#include "platform/platform.h"

#include <QFile>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct FakeSecrets {
    std::optional<std::string> token;
    bool unavailable = false; // no secret store: writes and reads throw VaultUnavailable
    bool absent = false;      // no secret store and none starting: reads throw VaultAbsent
    int lookupErrors = 0;     // this many reads throw VaultUnavailable first (a locked or starting keyring)
    bool failWrites = false;  // writes throw VaultError
    // When set, the token is kept in this file instead, as a file-backed store such as the Windows one
    // keeps "session.bin": what a test sees on disk is then what the store did.
    QString file;
    // Runs at the start of each call, on the thread that makes it: a keyring that answers slowly, or waits
    // for the user to unlock it.
    std::function<void()> duringCall;
};

class FakeSecretVault final : public platform::SecretVault {
public:
    explicit FakeSecretVault(std::shared_ptr<FakeSecrets> state) : state(std::move(state)) {}
    std::optional<std::string> read() override {
        if (state->duringCall)
            state->duringCall();
        if (state->unavailable)
            throw platform::VaultUnavailable("No secret store is available");
        if (state->absent)
            throw platform::VaultAbsent("No system keyring runs or can be started");
        if (state->lookupErrors > 0) {
            --state->lookupErrors;
            throw platform::VaultUnavailable("The keyring is locked");
        }
        if (state->file.isEmpty())
            return state->token;
        QFile f(state->file);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll().toStdString();
    }
    void write(const std::string& token) override {
        if (state->duringCall)
            state->duringCall();
        if (state->unavailable)
            throw platform::VaultUnavailable("No secret store is available");
        if (state->failWrites)
            throw platform::VaultError("The secret store refused the sign-in");
        if (state->file.isEmpty()) {
            state->token = token;
            return;
        }
        QFile f(state->file);
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(token.data(), qint64(token.size())) != qint64(token.size()))
            throw platform::VaultError("The sign-in could not be written");
    }
    void clear() override {
        if (state->duringCall)
            state->duringCall();
        if (state->unavailable)
            return;
        state->token.reset();
        if (!state->file.isEmpty())
            QFile::remove(state->file);
    }

private:
    std::shared_ptr<FakeSecrets> state;
};
