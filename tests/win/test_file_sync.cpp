// Replacing a file through a rename written through to the disk, and the rename's failures told.
#include "platform/file_sync.h"
#include "platform/win/win32.h"
#include "win_test_support.h"

#include <doctest.h>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

} // namespace

TEST_CASE("the new file takes the old one's name") {
    wintest::ScratchFolder scratch;
    write(scratch.path() / L"tracker.json", "old");
    write(scratch.path() / L"tracker.json.tmp", "new");
    std::error_code ec;
    CHECK(platform::replaceFile(scratch.path() / L"tracker.json.tmp", scratch.path() / L"tracker.json", ec));
    CHECK_FALSE(ec);
    CHECK(read(scratch.path() / L"tracker.json") == "new");
    CHECK_FALSE(fs::exists(scratch.path() / L"tracker.json.tmp"));
    // And where there was no file yet.
    write(scratch.path() / L"projects.json.tmp", "list");
    CHECK(
        platform::replaceFile(scratch.path() / L"projects.json.tmp", scratch.path() / L"projects.json", ec));
    CHECK(read(scratch.path() / L"projects.json") == "list");
}

TEST_CASE("a rename that fails says why and leaves both files") {
    wintest::ScratchFolder scratch;
    write(scratch.path() / L"tracker.json", "old");
    std::error_code ec;
    CHECK_FALSE(platform::replaceFile(scratch.path() / L"missing.tmp", scratch.path() / L"tracker.json", ec));
    CHECK(ec.value() == ERROR_FILE_NOT_FOUND);
    CHECK(read(scratch.path() / L"tracker.json") == "old");

    // Another program holds the old file open without sharing its deletion (an editor, a scanner).
    write(scratch.path() / L"tracker.json.tmp", "new");
    HANDLE holder = CreateFileW((scratch.path() / L"tracker.json").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    REQUIRE(holder != INVALID_HANDLE_VALUE);
    CHECK_FALSE(
        platform::replaceFile(scratch.path() / L"tracker.json.tmp", scratch.path() / L"tracker.json", ec));
    CHECK(ec);
    CloseHandle(holder);
    CHECK(read(scratch.path() / L"tracker.json") == "old");
    CHECK(read(scratch.path() / L"tracker.json.tmp") == "new");
}
