// The sign-in vault against a real Secret Service (a private gnome-keyring, see with-keyring.sh).
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "platform/platform.h"

#include <atomic>
#include <doctest/doctest.h>
#include <libsecret/secret.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A data folder of its own for every case, so no case sees another's token.
struct Folder {
    fs::path path;
    Folder() {
        static std::atomic<int> counter{0};
        path = fs::temp_directory_path() /
               ("orvalen-vault-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
};

const SecretSchema* storedSchema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.orvalen.Orvalen";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "profile";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &schema;
}

// What the keyring holds for a folder, read around the vault.
std::optional<std::string> storedFor(const fs::path& folder) {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(storedSchema(), nullptr, &error, "profile",
                                                folder.string().c_str(), nullptr);
    if (error)
        g_error_free(error);
    if (!secret)
        return std::nullopt;
    std::string value(secret);
    secret_password_free(secret);
    return value;
}

} // namespace

TEST_CASE("a written token reads back unchanged") {
    const std::string tokens[] = {
        "eyJhbGciOiJIUzI1NiJ9.payload.signature",
        "tökén · 東京 🔑",
        std::string(4096, 'x'),
        "",
    };
    for (const auto& token : tokens) {
        CAPTURE(token.size());
        Folder folder;
        auto vault = platform::makeSecretVault(folder.path);
        vault->write(token);
        CHECK(vault->read() == token);
        // A new vault on the same folder (the next start of the program) finds it too.
        CHECK(platform::makeSecretVault(folder.path)->read() == token);
        CHECK(storedFor(folder.path) == token);
        // Nothing lands in the data folder: the token lives in the keyring only.
        CHECK(fs::is_empty(folder.path));
        vault->clear();
    }
}

TEST_CASE("writing again replaces the token") {
    Folder folder;
    auto vault = platform::makeSecretVault(folder.path);
    vault->write("first");
    vault->write("second");
    CHECK(vault->read() == "second");
    vault->clear();
    CHECK_FALSE(vault->read().has_value());
}

TEST_CASE("clear removes the token and is fine when there is none") {
    Folder folder;
    auto vault = platform::makeSecretVault(folder.path);
    CHECK_FALSE(vault->read().has_value());
    CHECK_NOTHROW(vault->clear());
    vault->write("token");
    vault->clear();
    CHECK_FALSE(vault->read().has_value());
    CHECK_FALSE(storedFor(folder.path).has_value());
    CHECK_NOTHROW(vault->clear());
}

TEST_CASE("two data folders keep separate tokens") {
    Folder a, b;
    auto vaultA = platform::makeSecretVault(a.path);
    auto vaultB = platform::makeSecretVault(b.path);
    vaultA->write("token of a");
    CHECK_FALSE(vaultB->read().has_value());
    vaultB->write("token of b");
    CHECK(vaultA->read() == "token of a");
    vaultB->clear();
    CHECK(vaultA->read() == "token of a");
    // The same folder written with a trailing separator is still the same folder.
    CHECK(platform::makeSecretVault(a.path / "")->read() == "token of a");
    vaultA->clear();
}

TEST_CASE("a stored value that is not UTF-8 text reads as nothing") {
    Folder folder;
    const char garbage[] = "\xff\xfe\x00\x80 not text";
    SecretValue* value = secret_value_new(garbage, sizeof garbage - 1, "application/octet-stream");
    GError* error = nullptr;
    const gboolean stored =
        secret_password_store_binary_sync(storedSchema(), SECRET_COLLECTION_DEFAULT, "damaged", value,
                                          nullptr, &error, "profile", folder.path.string().c_str(), nullptr);
    secret_value_unref(value);
    REQUIRE_MESSAGE(stored, (error ? error->message : "store failed"));
    CHECK_FALSE(platform::makeSecretVault(folder.path)->read().has_value());
    // And a sign-in replaces it.
    auto vault = platform::makeSecretVault(folder.path);
    vault->write("fresh");
    CHECK(vault->read() == "fresh");
    vault->clear();
}

TEST_CASE("a token that is not valid UTF-8 is refused, not stored") {
    Folder folder;
    auto vault = platform::makeSecretVault(folder.path);
    CHECK_THROWS_AS(vault->write("bad \xff byte"), platform::VaultError);
    CHECK_FALSE(vault->read().has_value());
}
