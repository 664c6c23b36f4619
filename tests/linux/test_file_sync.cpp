// Replacing a file through a rename that is made durable: the folder synced after it, and the rename's
// failures told.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "platform/file_sync.h"

#include <doctest/doctest.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

struct Scratch {
    fs::path path;
    Scratch() {
        char name[] = "/tmp/orvalen-file-sync-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~Scratch() {
        fs::permissions(path, fs::perms::owner_all);
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

} // namespace

TEST_CASE("the new file takes the old one's name, in a folder of any kind") {
    Scratch scratch;
    std::error_code ec;
    write(scratch.path / "tracker.json", "old");

    SUBCASE("a folder that can be read") {
        write(scratch.path / "tracker.json.tmp", "new");
        CHECK(platform::replaceFile(scratch.path / "tracker.json.tmp", scratch.path / "tracker.json", ec));
    }
    SUBCASE("a folder this user may write but not list: the rename still stands") {
        write(scratch.path / "tracker.json.tmp", "new");
        fs::permissions(scratch.path, fs::perms::owner_write | fs::perms::owner_exec);
        CHECK(platform::replaceFile(scratch.path / "tracker.json.tmp", scratch.path / "tracker.json", ec));
        fs::permissions(scratch.path, fs::perms::owner_all);
    }
    SUBCASE("a bare name, in the current folder") {
        write(scratch.path / "tracker.json.tmp", "new");
        const fs::path before = fs::current_path();
        fs::current_path(scratch.path);
        CHECK(platform::replaceFile("tracker.json.tmp", "tracker.json", ec));
        fs::current_path(before);
    }
    CHECK_FALSE(ec);
    CHECK(read(scratch.path / "tracker.json") == "new");
    CHECK_FALSE(fs::exists(scratch.path / "tracker.json.tmp"));
}

TEST_CASE("a rename that fails says why and leaves the old file") {
    Scratch scratch;
    write(scratch.path / "tracker.json", "old");
    std::error_code ec;
    CHECK_FALSE(platform::replaceFile(scratch.path / "missing.tmp", scratch.path / "tracker.json", ec));
    CHECK(ec == std::errc::no_such_file_or_directory);
    CHECK(read(scratch.path / "tracker.json") == "old");

    // A folder where the file should be: the rename is refused, nothing is lost.
    fs::create_directory(scratch.path / "sent.json");
    write(scratch.path / "sent.json.tmp", "new");
    CHECK_FALSE(platform::replaceFile(scratch.path / "sent.json.tmp", scratch.path / "sent.json", ec));
    CHECK(ec);
    CHECK(read(scratch.path / "sent.json.tmp") == "new");
}
