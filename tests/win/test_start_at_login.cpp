// Start at login in the current user's registry (the Wine prefix's, so nothing of the machine).
#include "platform/shell.h"
#include "win_test_support.h"

#include <doctest.h>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kApproved =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr const wchar_t* kName = L"OrvalenTest";

std::unique_ptr<platform::StartAtLogin> configured(const std::string& program) {
    auto service = platform::makeStartAtLogin();
    service->configure({"OrvalenTest", program, {"--minimized"}});
    return service;
}

std::wstring runValue() {
    wchar_t text[1024] = {};
    DWORD size = sizeof(text);
    if (RegGetValueW(HKEY_CURRENT_USER, kRun, kName, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return L"<missing>";
    return text;
}

std::vector<BYTE> approvalValue() {
    BYTE data[64] = {};
    DWORD size = sizeof(data);
    if (RegGetValueW(HKEY_CURRENT_USER, kApproved, kName, RRF_RT_REG_BINARY, nullptr, data, &size) !=
        ERROR_SUCCESS)
        return {};
    return std::vector<BYTE>(data, data + size);
}

void setRun(const std::wstring& text) {
    REQUIRE(RegSetKeyValueW(HKEY_CURRENT_USER, kRun, kName, REG_SZ, text.c_str(),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS);
}

void setApproval(std::vector<BYTE> bytes) {
    REQUIRE(RegSetKeyValueW(HKEY_CURRENT_USER, kApproved, kName, REG_BINARY, bytes.data(),
                            static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS);
}

} // namespace

TEST_CASE("enable writes both values, disable removes them") {
    const std::string program = "C:\\Program Files\\Orvalen\\Orvalen.exe";
    auto service = configured(program);
    service->disable(); // nothing there yet: not an error
    CHECK_FALSE(service->isEnabled());

    service->enable();
    CHECK(runValue() == L"\"C:\\Program Files\\Orvalen\\Orvalen.exe\" --minimized");
    const std::vector<BYTE> approval = approvalValue();
    REQUIRE(approval.size() == 12);
    CHECK(approval[0] == 2);
    for (std::size_t i = 1; i < approval.size(); ++i)
        CHECK(approval[i] == 0);
    CHECK(service->isEnabled());

    service->disable();
    CHECK(runValue() == L"<missing>");
    CHECK(approvalValue().empty());
    CHECK_FALSE(service->isEnabled());
}

TEST_CASE("enabled by the Run text and the approval byte") {
    const std::string program = "C:\\Apps\\Orvalen.exe";
    auto service = configured(program);

    struct Case {
        const char* name;
        std::wstring run;
        std::vector<BYTE> approval; // empty: no approval value
        bool enabled;
    };
    const std::vector<Case> cases = {
        {"quoted, approved",
         L"\"C:\\Apps\\Orvalen.exe\" --minimized",
         {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         true},
        {"unquoted form of earlier versions", L"C:\\Apps\\Orvalen.exe --minimized", {2}, true},
        {"no approval value", L"\"C:\\Apps\\Orvalen.exe\" --minimized", {}, true},
        {"approval shorter than 2 bytes", L"\"C:\\Apps\\Orvalen.exe\" --minimized", {3}, true},
        {"switched off in the start-up settings",
         L"\"C:\\Apps\\Orvalen.exe\" --minimized",
         {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         false},
        {"program moved",
         L"\"D:\\Old\\Orvalen.exe\" --minimized",
         {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         false},
        {"without the argument", L"\"C:\\Apps\\Orvalen.exe\"", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        service->disable();
        setRun(c.run);
        if (!c.approval.empty())
            setApproval(c.approval);
        CHECK(service->isEnabled() == c.enabled);
    }
    service->disable();
}
