// Machine key from the registry and the operating system's name.
#include "platform/platform.h"
#include "platform/win/device_identity.h"

#include <doctest.h>
#include <regex>
#include <string>
#include <vector>

namespace {

// A registry key of the test's own under HKEY_CURRENT_USER, deleted with its values afterwards.
struct TestKey {
    std::wstring subkey = L"Software\\OrvalenTest\\" + std::to_wstring(GetCurrentProcessId());
    HKEY key = nullptr;
    TestKey() {
        REQUIRE(RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &key, nullptr) == ERROR_SUCCESS);
    }
    ~TestKey() {
        RegCloseKey(key);
        RegDeleteTreeW(HKEY_CURRENT_USER, subkey.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, subkey.c_str());
    }
    void setString(const wchar_t* name, const std::wstring& value, DWORD type = REG_SZ) {
        REQUIRE(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS);
    }
};

std::string describe(const std::optional<std::string>& key) {
    return key ? "\"" + *key + "\"" : "none";
}

} // namespace

TEST_CASE("machineKey reads this installation's MachineGuid") {
    const auto key = platform::machineKey();
    REQUIRE(key.has_value());
    // Wine, like Windows, stores a lower-case GUID without braces; it is used exactly as stored.
    CHECK(std::regex_match(*key, std::regex("machine-[0-9a-fA-F]{8}(-[0-9a-fA-F]{4}){3}-[0-9a-fA-F]{12}")));
    CHECK(platform::machineKey() == key); // stable between calls
}

TEST_CASE("machine key edge cases of the stored value") {
    TestKey test;
    struct Case {
        std::string name;
        std::wstring stored;
        DWORD type;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"plain GUID", L"{0A1B-2C3D}", REG_SZ, "machine-{0A1B-2C3D}"},
        {"blanks around are trimmed", L" \t 5e1f-77 \r\n", REG_SZ, "machine-5e1f-77"},
        {"blanks only", L"  \t ", REG_SZ, std::nullopt},
        {"empty", L"", REG_SZ, std::nullopt},
        {"non-ASCII kept as UTF-8", L"Ключ-✓", REG_SZ, "machine-Ключ-✓"},
        {"255 units fit with the terminator", std::wstring(255, L'a'), REG_SZ,
         "machine-" + std::string(255, 'a')},
        {"256 units do not fit", std::wstring(256, L'a'), REG_SZ, std::nullopt},
        // RegGetValueW expands it into a plain string, which the REG_SZ filter then accepts.
        {"expandable string is read expanded", L" abc ", REG_EXPAND_SZ, "machine-abc"},
        {"multi-string is another type", L"abc", REG_MULTI_SZ, std::nullopt},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        test.setString(L"Guid", c.stored, c.type);
        CHECK(describe(platform::win::readMachineKey(HKEY_CURRENT_USER, test.subkey.c_str(), L"Guid")) ==
              describe(c.expected));
    }
}

TEST_CASE("machine key failures give none") {
    TestKey test;
    SUBCASE("a number is another type") {
        const DWORD number = 42;
        REQUIRE(RegSetValueExW(test.key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                               sizeof number) == ERROR_SUCCESS);
        CHECK_FALSE(platform::win::readMachineKey(HKEY_CURRENT_USER, test.subkey.c_str(), L"Number"));
    }
    SUBCASE("missing value and missing key") {
        CHECK_FALSE(platform::win::readMachineKey(HKEY_CURRENT_USER, test.subkey.c_str(), L"Absent"));
        CHECK_FALSE(
            platform::win::readMachineKey(HKEY_CURRENT_USER, L"Software\\OrvalenTest\\NoSuchKey", L"Guid"));
    }
    SUBCASE("256 units stored without a terminator are not over-read") {
        const std::wstring full(256, L'b');
        REQUIRE(RegSetValueExW(test.key, L"Raw", 0, REG_SZ, reinterpret_cast<const BYTE*>(full.data()),
                               static_cast<DWORD>(full.size() * sizeof(wchar_t))) == ERROR_SUCCESS);
        CHECK_FALSE(platform::win::readMachineKey(HKEY_CURRENT_USER, test.subkey.c_str(), L"Raw"));
    }
}

TEST_CASE("osName names the running release with its build") {
    const std::string name = platform::osName();
    CAPTURE(name);
    CHECK(std::regex_match(name, std::regex(R"(Windows 1[01] \(build [1-9]\d*\))")));

    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    REQUIRE((rtlGetVersion != nullptr));
    REQUIRE(rtlGetVersion(&info) == 0);
    CHECK(name.find("(build " + std::to_string(info.dwBuildNumber) + ")") != std::string::npos);
}
