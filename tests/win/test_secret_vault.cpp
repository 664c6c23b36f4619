// The sign-in token protected with DPAPI in "session.bin".
#include "platform/platform.h"
#include "win_test_support.h"

#include <doctest.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// What DPAPI makes of the bytes, protected for this user exactly as the vault does.
std::string protect(const std::string& plain) {
    std::vector<BYTE> buffer(plain.begin(), plain.end());
    buffer.push_back(0);
    DATA_BLOB in{static_cast<DWORD>(plain.size()), buffer.data()};
    DATA_BLOB out{};
    REQUIRE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out));
    std::string sealed(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return sealed;
}

} // namespace

TEST_CASE("a token written is read back unchanged and never stored in clear") {
    wintest::ScratchFolder scratch;
    const auto folder = scratch.path() / "Orvalen";
    const auto file = folder / "session.bin";
    struct Case {
        const char* name;
        std::string token;
    };
    const std::vector<Case> cases = {
        {"ASCII", "tok_9f8e7d6c5b4a39281706f5e4d3c2b1a0"},
        {"non-ASCII", "Grüße-Тест-✓-😀-令牌"},
        {"empty", ""},
        {"long", std::string(5000, 'x') + "end"},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        const auto vault = platform::makeSecretVault(folder);
        vault->write(c.token); // also creates the missing folder
        REQUIRE(std::filesystem::exists(file));
        const std::string stored = readAll(file);
        CHECK_FALSE(stored.empty());
        if (!c.token.empty())
            CHECK(stored.find(c.token) == std::string::npos);
        // A fresh vault, as after a restart.
        CHECK(platform::makeSecretVault(folder)->read() == c.token);
    }
}

TEST_CASE("writing again replaces the earlier token") {
    wintest::ScratchFolder scratch;
    const auto vault = platform::makeSecretVault(scratch.path());
    vault->write("first-token-that-is-longer");
    vault->write("second");
    CHECK(vault->read() == "second");
}

TEST_CASE("unreadable session files give no token") {
    wintest::ScratchFolder scratch;
    const auto file = scratch.path() / "session.bin";
    const auto vault = platform::makeSecretVault(scratch.path());

    SUBCASE("missing") {
        CHECK_FALSE(vault->read());
    }
    SUBCASE("empty") {
        writeAll(file, "");
        CHECK_FALSE(vault->read());
    }
    SUBCASE("bytes that are not DPAPI data") {
        writeAll(file, "tok_plain_text_is_not_protected\x01\x02\xff");
        CHECK_FALSE(vault->read());
    }
    SUBCASE("protected data cut short") {
        vault->write("some-token");
        std::string sealed = readAll(file);
        sealed.resize(sealed.size() / 2);
        writeAll(file, sealed);
        CHECK_FALSE(vault->read());
    }
    SUBCASE("protected bytes that are not UTF-8") {
        writeAll(file, protect("ok\xc3\x28"));
        CHECK_FALSE(vault->read());
        writeAll(file, protect("\xed\xa0\x80")); // an encoded surrogate
        CHECK_FALSE(vault->read());
        writeAll(file, protect("ok \xc3\xa9")); // the same helper with valid text is read
        CHECK(vault->read() == "ok \xc3\xa9");
    }
    SUBCASE("a folder where the file should be") {
        std::filesystem::create_directories(file);
        CHECK_FALSE(vault->read());
    }
}

TEST_CASE("clearing removes the file, and clearing nothing is fine") {
    wintest::ScratchFolder scratch;
    const auto file = scratch.path() / "session.bin";
    const auto vault = platform::makeSecretVault(scratch.path());
    vault->write("token");
    vault->clear();
    CHECK_FALSE(std::filesystem::exists(file));
    CHECK_FALSE(vault->read());
    CHECK_NOTHROW(vault->clear());
    CHECK_NOTHROW(platform::makeSecretVault(scratch.path() / "never-made")->clear());
}

TEST_CASE("a folder that cannot be made fails the write with a text") {
    wintest::ScratchFolder scratch;
    writeAll(scratch.path() / "blocker", "a file, not a folder");
    const auto vault = platform::makeSecretVault(scratch.path() / "blocker" / "Orvalen");
    CHECK_THROWS_AS(vault->write("token"), platform::VaultError);
    CHECK_FALSE(vault->read());
}
