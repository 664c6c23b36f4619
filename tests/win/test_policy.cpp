// Policy values in the registry, as Group Policy and device management write them (the Wine prefix's
// registry, so nothing of the machine).
#include "platform/policy.h"
#include "platform/win/win32.h"

#include <doctest.h>
#include <string>

namespace {

constexpr const wchar_t* kKey = L"SOFTWARE\\Policies\\Orvalen";

void setValue(HKEY root, const wchar_t* name, const std::wstring& value) {
    HKEY key = nullptr;
    REQUIRE(RegCreateKeyExW(root, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
            ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void setDword(HKEY root, const wchar_t* name, DWORD value) {
    HKEY key = nullptr;
    REQUIRE(RegCreateKeyExW(root, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
            ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

} // namespace

TEST_CASE("policy values are read from the machine's and the user's policy keys") {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    using platform::PolicyScope;
    CHECK_FALSE(platform::readPolicy(PolicyScope::Machine, "ServiceUrl"));
    CHECK_FALSE(platform::readPolicy(PolicyScope::User, "ServiceUrl"));

    setValue(HKEY_LOCAL_MACHINE, L"ServiceUrl", L"  https://tracker.example.com\t");
    setValue(HKEY_CURRENT_USER, L"ServiceUrl", L"https://user.example.com");
    setValue(HKEY_CURRENT_USER, L"WebsiteUrl", L"https://web.example.com/\u00e9");
    CHECK(platform::readPolicy(PolicyScope::Machine, "ServiceUrl") == "https://tracker.example.com");
    CHECK(platform::readPolicy(PolicyScope::User, "ServiceUrl") == "https://user.example.com");
    CHECK(platform::readPolicy(PolicyScope::User, "WebsiteUrl") == "https://web.example.com/\xc3\xa9");
    CHECK_FALSE(platform::readPolicy(PolicyScope::Machine, "WebsiteUrl"));

    // Not text, blank, or longer than any address: as if unset.
    setDword(HKEY_LOCAL_MACHINE, L"WebsiteUrl", 1);
    CHECK_FALSE(platform::readPolicy(PolicyScope::Machine, "WebsiteUrl"));
    setValue(HKEY_LOCAL_MACHINE, L"ServiceUrl", L"   ");
    CHECK_FALSE(platform::readPolicy(PolicyScope::Machine, "ServiceUrl"));
    setValue(HKEY_LOCAL_MACHINE, L"ServiceUrl", std::wstring(5000, L'a'));
    CHECK_FALSE(platform::readPolicy(PolicyScope::Machine, "ServiceUrl"));

    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
}
