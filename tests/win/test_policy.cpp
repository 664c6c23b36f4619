// Policy values in the registry, as Group Policy and device management write them (the Wine prefix's
// registry, so nothing of the machine).
#include "platform/policy.h"
#include "platform/win/win32.h"

#include <doctest.h>
#include <string>

namespace {

constexpr const wchar_t* kKey = L"SOFTWARE\\Policies\\Orvalen";

void setValue(HKEY root, const wchar_t* name, const std::wstring& value, const wchar_t* subkey = kKey) {
    HKEY key = nullptr;
    REQUIRE(RegCreateKeyExW(root, subkey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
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

TEST_CASE("number policies, the installation's settings and its mark") {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orvalen");
    using platform::PolicyScope;
    CHECK_FALSE(platform::readPolicyNumber(PolicyScope::Machine, "DisableUpdates"));
    CHECK_FALSE(platform::machineInstallation());
    CHECK_FALSE(platform::readInstallationSetting("ServiceUrl"));

    setDword(HKEY_LOCAL_MACHINE, L"DisableUpdates", 1);
    setDword(HKEY_CURRENT_USER, L"StartAtLogin", 0);
    CHECK(platform::readPolicyNumber(PolicyScope::Machine, "DisableUpdates") == 1u);
    CHECK(platform::readPolicyNumber(PolicyScope::User, "StartAtLogin") == 0u);
    CHECK_FALSE(platform::readPolicyNumber(PolicyScope::User, "DisableUpdates"));
    // A text is no number, even one of digits.
    setValue(HKEY_CURRENT_USER, L"DisableUpdates", L"1");
    CHECK_FALSE(platform::readPolicyNumber(PolicyScope::User, "DisableUpdates"));

    // The package's settings sit beside the policies, never among them.
    setValue(HKEY_LOCAL_MACHINE, L"ServiceUrl", L"https://installed.example.com", L"SOFTWARE\\Orvalen");
    CHECK(platform::readInstallationSetting("ServiceUrl") == "https://installed.example.com");
    CHECK_FALSE(platform::readPolicy(PolicyScope::Machine, "ServiceUrl"));
    setValue(HKEY_LOCAL_MACHINE, L"InstallDir", L"C:\\Program Files\\Orvalen\\",
             L"SOFTWARE\\Orvalen\\Machine");
    CHECK(platform::machineInstallation());

    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orvalen");
}
