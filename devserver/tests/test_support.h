#pragma once

#include <filesystem>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/types.h>
#include <vector>

using Json = nlohmann::ordered_json;

// A temporary folder removed with everything in it.
struct TempDir {
    TempDir();
    ~TempDir();
    std::filesystem::path path;
};

// The real service binary as a child process on a free port, stopped when the object goes.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args = {}, const std::filesystem::path& dataDir = {});
    ~ServerProcess();
    void kill(int signal); // and wait for it
    std::string url;       // as printed on the "listening on" line
    std::string secondLine;
    int port = 0;
    std::filesystem::path dataDir;
    std::string adminToken = "test-admin-token";

private:
    std::unique_ptr<TempDir> ownDir_;
    pid_t pid_ = -1;
};

// Its implicit move is noexcept; clang-tidy follows nlohmann's move into a branch that never runs.
struct Reply {      // NOLINT(bugprone-exception-escape)
    int status = 0; // 0: no reply at all
    Json body;
    std::string text;
    httplib::Error error = httplib::Error::Success;
};

// A small client for the service: JSON in, status and JSON out.
class Api {
public:
    explicit Api(const ServerProcess& server, std::string token = {});
    Reply get(const std::string& path);
    Reply post(const std::string& path, const Json& body);
    Reply postRaw(const std::string& path, const std::string& body, const char* type = "application/json");
    Reply del(const std::string& path);
    Reply multipart(const httplib::MultipartFormDataItems& items);
    httplib::Client& http() { return client_; }
    std::string token;

private:
    Reply _reply(const httplib::Result& r);
    httplib::Headers _headers() const;
    httplib::Client client_;
};

constexpr const char* kDemoEmail = "demo@acme.test";
constexpr const char* kDemoPassword = "orvalen-demo";

std::string login(const ServerProcess& server, const std::string& email = kDemoEmail,
                  const std::string& password = kDemoPassword);
Api admin(const ServerProcess& server);
// A signed-in demo user with a registered device.
struct Signed {
    Api api;
    std::string deviceId;
    Json config;
};
Signed signIn(const ServerProcess& server, const std::string& deviceKey = "key-1",
              const std::string& email = kDemoEmail, const std::string& password = kDemoPassword);
// The first "loc"/"msg" of a 422 list, for checks.
std::string firstMsg(const Reply& r);
