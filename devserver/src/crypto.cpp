#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>
#include <vector>

namespace {

// 16 MiB per hash: slow enough to make guessing costly, quick enough for a development service's tests.
// Each stored hash carries its own parameters, so they can be raised later without breaking old hashes.
constexpr std::uint64_t kScryptN = 1 << 14;
constexpr std::uint64_t kScryptR = 8;
constexpr std::uint64_t kScryptP = 1;
constexpr std::uint64_t kScryptMaxMem = 256ull * 1024 * 1024;

std::string _bytes(size_t n) {
    std::string out(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
        throw std::runtime_error("no random bytes available");
    return out;
}

std::string _hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

bool _unhex(const std::string& hex, std::string& out) {
    if (hex.size() % 2)
        return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        auto nib = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            return -1;
        };
        const int hi = nib(hex[i]), lo = nib(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

std::string _scrypt(const std::string& password, const std::string& salt, std::uint64_t n, std::uint64_t r,
                    std::uint64_t p) {
    std::string key(32, '\0');
    if (EVP_PBE_scrypt(password.data(), password.size(), reinterpret_cast<const unsigned char*>(salt.data()),
                       salt.size(), n, r, p, kScryptMaxMem, reinterpret_cast<unsigned char*>(key.data()),
                       key.size()) != 1)
        throw std::runtime_error("scrypt failed");
    return key;
}

} // namespace

std::string randomHex(size_t bytes) {
    return _hex(_bytes(bytes));
}

std::string newToken() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const std::string raw = _bytes(32);
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char c : raw) {
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) {
            out.push_back(alphabet[(buffer >> (bits - 6)) & 63]);
            bits -= 6;
        }
    }
    if (bits > 0)
        out.push_back(alphabet[(buffer << (6 - bits)) & 63]);
    return out;
}

std::string newDeviceId() {
    const std::string h = randomHex(16);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
           h.substr(20);
}

std::string sha256Hex(const std::string& data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("sha256 failed");
    return _hex(std::string(reinterpret_cast<char*>(md), len));
}

std::string hashPassword(const std::string& password) {
    const std::string salt = _bytes(16);
    return "scrypt$" + std::to_string(kScryptN) + "$" + std::to_string(kScryptR) + "$" +
           std::to_string(kScryptP) + "$" + _hex(salt) + "$" +
           _hex(_scrypt(password, salt, kScryptN, kScryptR, kScryptP));
}

bool verifyPassword(const std::string& password, const std::string& stored) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= stored.size(); ++i) {
        if (i == stored.size() || stored[i] == '$') {
            parts.push_back(stored.substr(start, i - start));
            start = i + 1;
        }
    }
    if (parts.size() != 6 || parts[0] != "scrypt")
        return false;
    std::string salt, expected;
    if (!_unhex(parts[4], salt) || !_unhex(parts[5], expected))
        return false;
    try {
        const auto n = std::stoull(parts[1]), r = std::stoull(parts[2]), p = std::stoull(parts[3]);
        if (n > (1u << 20) || r > 32 || p > 16)
            return false;
        return constantTimeEquals(_scrypt(password, salt, n, r, p), expected);
    } catch (const std::exception&) {
        return false;
    }
}

bool constantTimeEquals(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}
