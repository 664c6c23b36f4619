#pragma once

#include <string>

// Random bytes from OpenSSL's generator, as lower-case hex.
std::string randomHex(size_t bytes);
// A bearer token: 32 random bytes, URL-safe base64 without padding.
std::string newToken();
// Device ids: random letters and digits grouped with dashes (8-4-4-4-12).
std::string newDeviceId();
std::string sha256Hex(const std::string& data);
// Salted scrypt; the result carries its parameters: "scrypt$N$r$p$salt$hash".
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& password, const std::string& stored);
bool constantTimeEquals(const std::string& a, const std::string& b);
