#pragma once

#include "service.h"

#include <functional>
#include <httplib.h>
#include <optional>
#include <string>

// An error reply in the service's form: {"detail": text} or {"detail": [{"loc", "msg", "type"}, …]}.
struct HttpError {
    int status;
    Json detail;
};

[[noreturn]] void fail(int status, const std::string& message);

// Collects validation problems of a request body; check() answers 422 with all of them.
class Validator {
public:
    void add(const std::string& field, const std::string& message);
    void addAt(const Json& loc, const std::string& message);
    bool ok() const { return errors_.empty(); }
    void check() const;

    std::optional<std::string> text(const Json& body, const char* key, bool required, size_t maxLen = 500);
    // A text, or null; absent counts as null.
    std::optional<std::string> textOrNull(const Json& body, const char* key, size_t maxLen = 500);
    std::optional<Micros> time(const Json& body, const char* key);
    std::optional<std::int64_t> integer(const Json& body, const char* key, std::int64_t min,
                                        std::int64_t max);

private:
    Json errors_ = Json::array();
};

constexpr size_t kMaxJsonBody = 2 * 1024 * 1024;
constexpr int kMaxJsonDepth = 32;
bool jsonNestingWithin(const std::string& text, int maxDepth);

// Compact JSON that never throws on text that is not valid UTF-8.
std::string dumpJson(const Json& value);
void sendJson(httplib::Response& res, int status, const Json& body);
void sendHtml(httplib::Response& res, int status, const std::string& html);
// The error reply of an injected status fault, with its Retry-After when it has one.
void sendFault(const Fault& fault, httplib::Response& res);
// The body as a JSON object, or a 422 (or 413) failure.
Json jsonBody(const httplib::Request& req);
std::string htmlEscape(const std::string& text);
bool isLoopback(const httplib::Request& req);
// The bearer token of an "Authorization" header, or empty.
std::string bearerToken(const httplib::Request& req);

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
// Wraps a handler so that every failure becomes a reply in the service's form.
httplib::Server::Handler guarded(Handler handler);

// The signed-in user of a request, or a 401 failure. Call with the database lock held.
User requireUser(Service& svc, const httplib::Request& req);
// A device of the user: 404 when unknown or someone else's, 403 when disabled. Database lock held.
Device requireDevice(Service& svc, const User& user, const std::string& deviceId);
