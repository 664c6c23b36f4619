#include "platform/platform.h"
#include "platform/win/utf16_text.h"
#include "platform/win/win32.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

namespace platform {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Protects (true) or unprotects (false) with DPAPI in the current user's scope: flags 0, no entropy.
Bytes _crypt(const Bytes& bytes, bool protect) {
    if (bytes.size() > MAXDWORD)
        throw VaultError(std::string("Windows could not ") + (protect ? "protect" : "read") +
                         " the saved sign-in.");
    auto input = std::make_unique<DATA_BLOB>();
    auto output = std::make_unique<DATA_BLOB>();
    std::vector<BYTE> buffer(std::max<std::size_t>(bytes.size(), 1), 0);
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    input->cbData = static_cast<DWORD>(bytes.size());
    input->pbData = buffer.data();

    const BOOL ok =
        protect ? CryptProtectData(input.get(), nullptr, nullptr, nullptr, nullptr, 0, output.get())
                : CryptUnprotectData(input.get(), nullptr, nullptr, nullptr, nullptr, 0, output.get());
    // The output bytes belong to Windows; released before the buffers above, whatever happens below.
    struct LocalRelease {
        DATA_BLOB* blob;
        ~LocalRelease() {
            if (blob->pbData)
                LocalFree(blob->pbData);
        }
    } release{output.get()};
    if (!ok)
        throw VaultError(std::string("Windows could not ") + (protect ? "protect" : "read") +
                         " the saved sign-in.");
    return Bytes(output->pbData, output->pbData + output->cbData);
}

[[noreturn]] void failSaving(DWORD code) {
    throw VaultError("Could not save the sign-in: " + win::systemMessage(code) + ".");
}

class DpapiVault final : public SecretVault {
public:
    explicit DpapiVault(std::filesystem::path file) : file(std::move(file)) {}

    std::optional<std::string> read() override {
        try {
            std::error_code ec;
            if (!std::filesystem::exists(file, ec))
                return std::nullopt;
            std::ifstream in(file, std::ios::binary);
            if (!in)
                return std::nullopt;
            const Bytes sealed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (in.bad())
                return std::nullopt;
            const Bytes plain = _crypt(sealed, false);
            std::string token(plain.begin(), plain.end());
            if (!win::isValidUtf8(token))
                return std::nullopt;
            return token;
        } catch (...) {
            return std::nullopt;
        }
    }

    void write(const std::string& token) override {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec)
            throw VaultError("Could not save the sign-in: " + ec.message() + ".");
        const Bytes sealed = _crypt(Bytes(token.begin(), token.end()), true);

        const HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            failSaving(GetLastError());
        struct Close {
            HANDLE h;
            ~Close() { CloseHandle(h); }
        } close{h};
        std::size_t done = 0;
        while (done < sealed.size()) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(sealed.size() - done, 1u << 20));
            if (!WriteFile(h, sealed.data() + done, chunk, &written, nullptr))
                failSaving(GetLastError());
            done += written;
        }
        // On the disk before the handle closes: a crash right after sign-in must not lose the token.
        if (!FlushFileBuffers(h))
            failSaving(GetLastError());
    }

    void clear() override {
        std::error_code ec;
        if (std::filesystem::remove(file, ec) || !ec)
            return;
        std::error_code gone;
        if (!std::filesystem::exists(file, gone) && !gone)
            return;
        // A token left on disk after sign-out must not pass silently.
        throw VaultError("Could not remove the saved sign-in: " + ec.message() + ".");
    }

private:
    std::filesystem::path file;
};

} // namespace

std::unique_ptr<SecretVault> makeSecretVault(const std::filesystem::path& folder) {
    return std::make_unique<DpapiVault>(folder / "session.bin");
}

} // namespace platform
