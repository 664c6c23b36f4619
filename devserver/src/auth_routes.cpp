#include "auth_routes.h"

#include "crypto.h"
#include "http_util.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr Micros kTokenLifetime = 30LL * 24 * 60 * kMinute;

std::string _trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Verifying against a fixed hash when the email is unknown keeps both answers equally slow.
const std::string& _dummyHash() {
    static const std::string hash = hashPassword("not-a-password");
    return hash;
}

void _login(Service& svc, const httplib::Request& req, httplib::Response& res) {
    const Json body = jsonBody(req);
    Validator v;
    const auto email = v.text(body, "email", true, 320);
    const auto password = v.text(body, "password", true, 1024);
    v.check();
    if (svc.credentialsReady.valid())
        svc.credentialsReady.get();

    std::optional<std::int64_t> userId;
    std::string hash;
    {
        std::lock_guard lock(svc.dbMutex);
        Stmt q(svc.db->handle(), "SELECT id, password_hash FROM users WHERE email = ?");
        q.bindAll(normalizeEmail(*email));
        if (q.step()) {
            userId = q.integer(0);
            hash = q.text(1);
        }
    }
    const bool ok = verifyPassword(*password, userId ? hash : _dummyHash()) && userId;
    if (!ok)
        fail(401, "Wrong email or password.");

    const std::string token = newToken();
    std::lock_guard lock(svc.dbMutex);
    const Micros now = svc.clock.now();
    Stmt ins(svc.db->handle(),
             "INSERT INTO tokens(hash, user_id, created_at, expires_at) VALUES(?, ?, ?, ?)");
    ins.bindAll(sha256Hex(token), *userId, now, now + kTokenLifetime).run();
    sendJson(res, 200, {{"access_token", token}, {"token_type", "bearer"}});
}

} // namespace

std::string normalizeEmail(const std::string& email) {
    std::string e = _trim(email);
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::tolower(c); });
    return e;
}

bool createUser(Service& svc, std::int64_t companyId, const std::string& name, const std::string& email,
                const std::string& password, bool demo) {
    Stmt exists(svc.db->handle(), "SELECT 1 FROM users WHERE email = ?");
    exists.bindAll(normalizeEmail(email));
    if (exists.step())
        return false;
    Stmt ins(svc.db->handle(),
             "INSERT INTO users(company_id, name, email, password_hash, is_demo) VALUES(?, ?, ?, ?, ?)");
    ins.bindAll(companyId, name, normalizeEmail(email), hashPassword(password), std::int64_t{demo ? 1 : 0})
        .run();
    return true;
}

User requireUser(Service& svc, const httplib::Request& req) {
    const std::string token = bearerToken(req);
    if (token.empty())
        fail(401, "Not signed in.");
    Stmt q(svc.db->handle(),
           "SELECT u.id, u.company_id, u.name, u.email FROM tokens t JOIN users u ON u.id = t.user_id "
           "WHERE t.hash = ? AND t.expires_at > ?");
    q.bindAll(sha256Hex(token), svc.clock.now());
    if (!q.step())
        fail(401, "Your session has ended. Please sign in again.");
    return User{q.integer(0), q.integer(1), q.text(2), q.text(3)};
}

Device requireDevice(Service& svc, const User& user, const std::string& deviceId) {
    Stmt q(svc.db->handle(), "SELECT user_id, disabled FROM devices WHERE id = ?");
    q.bindAll(deviceId);
    if (!q.step() || q.integer(0) != user.id)
        fail(404, "This device is not registered for your account.");
    if (q.integer(1) != 0)
        fail(403, "This device has been disabled by your company's administrator.");
    return Device{deviceId, user.id, false};
}

void addAuthRoutes(httplib::Server& server, Service& svc) {
    server.Post("/v1/auth/login", guarded([&svc](const auto& req, auto& res) { _login(svc, req, res); }));
}
