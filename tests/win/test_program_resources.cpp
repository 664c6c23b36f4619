// The resources of the built Orvalen.exe, read back the way Windows reads them: the version block, the
// icon group and the manifest. ORVALEN_EXE names the program.
#include "platform/win/utf16_text.h"
#include "platform/win/win32.h"

#include <cstdlib>
#include <doctest.h>
#include <string>
#include <vector>

namespace {

std::wstring programPath() {
    const char* path = std::getenv("ORVALEN_EXE");
    REQUIRE(path != nullptr);
    const std::string text(path);
    return std::wstring(text.begin(), text.end()); // the build folder's path is ASCII
}

std::vector<char> versionBlock() {
    const std::wstring path = programPath();
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    REQUIRE(size > 0);
    std::vector<char> block(size);
    REQUIRE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    return block;
}

std::string versionString(std::vector<char>& block, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0)
        return "<missing>";
    return platform::win::toUtf8(std::wstring_view(static_cast<const wchar_t*>(value), length - 1));
}

// Loads the program as a resource file only: nothing of it runs.
struct ResourceFile {
    HMODULE module = LoadLibraryExW(programPath().c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ~ResourceFile() {
        if (module)
            FreeLibrary(module);
    }
    std::string_view bytes(LPCWSTR name, LPCWSTR type) const {
        HRSRC found = FindResourceW(module, name, type);
        REQUIRE(found != nullptr);
        HGLOBAL loaded = LoadResource(module, found);
        REQUIRE(loaded != nullptr);
        return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found)};
    }
};

#pragma pack(push, 2)
struct GroupIconHeader {
    WORD reserved, type, count;
};
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

} // namespace

TEST_CASE("version block") {
    auto block = versionBlock();
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    REQUIRE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    CHECK(fixed->dwFileVersionMS == MAKELONG(0, 1));
    CHECK(fixed->dwFileVersionLS == MAKELONG(4, 3));
    CHECK(fixed->dwProductVersionMS == MAKELONG(0, 1));
    CHECK(fixed->dwProductVersionLS == MAKELONG(4, 3));

    WORD* translation = nullptr;
    REQUIRE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                           reinterpret_cast<void**>(&translation), &length));
    REQUIRE(length >= 4);
    CHECK(translation[0] == 0x0409); // US English
    CHECK(translation[1] == 1252);

    CHECK(versionString(block, L"FileVersion") == "1.0.3+4");
    CHECK(versionString(block, L"ProductVersion") == "1.0.3+4");
    CHECK(versionString(block, L"FileDescription") == "Orvalen desktop tracker");
    CHECK(versionString(block, L"InternalName") == "Orvalen");
    CHECK(versionString(block, L"ProductName") == "Orvalen");
    CHECK(versionString(block, L"OriginalFilename") == "Orvalen.exe");
    CHECK(versionString(block, L"CompanyName") != "<missing>");
    CHECK(versionString(block, L"LegalCopyright") != "<missing>");
}

TEST_CASE("icon group 101 holds six 32-bit images") {
    ResourceFile file;
    REQUIRE(file.module != nullptr);
    const auto group = file.bytes(MAKEINTRESOURCEW(101), RT_GROUP_ICON);
    REQUIRE(group.size() >= sizeof(GroupIconHeader));
    const auto* header = reinterpret_cast<const GroupIconHeader*>(group.data());
    REQUIRE(header->count == 6);
    REQUIRE(group.size() >= sizeof(GroupIconHeader) + 6 * sizeof(GroupIconEntry));
    const auto* entries = reinterpret_cast<const GroupIconEntry*>(group.data() + sizeof(GroupIconHeader));
    std::vector<int> sizes;
    for (int i = 0; i < 6; ++i) {
        CAPTURE(i);
        CHECK(entries[i].bitCount == 32);
        CHECK(entries[i].width == entries[i].height);
        sizes.push_back(entries[i].width == 0 ? 256 : entries[i].width);
        // Each image of the group is really there.
        CHECK(file.bytes(MAKEINTRESOURCEW(entries[i].id), RT_ICON).size() == entries[i].bytes);
    }
    CHECK(sizes == std::vector<int>{256, 64, 48, 32, 24, 16});
    // The same icon is what the shell and the window class load.
    CHECK(LoadIconW(file.module, MAKEINTRESOURCEW(101)) != nullptr);
}

TEST_CASE("manifest") {
    ResourceFile file;
    REQUIRE(file.module != nullptr);
    const std::string manifest(file.bytes(MAKEINTRESOURCEW(1), RT_MANIFEST));
    CHECK(manifest.find(R"(level="asInvoker")") != std::string::npos);
    CHECK(manifest.find(R"(uiAccess="false")") != std::string::npos);
    CHECK(manifest.find(">PerMonitorV2<") != std::string::npos);
    CHECK(manifest.find(R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)") !=
          std::string::npos);
    // Only the Windows 10 and 11 entry.
    CHECK(manifest.find("supportedOS") == manifest.rfind("supportedOS"));
}
