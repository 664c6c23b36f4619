#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "test_support.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <doctest/doctest.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvalen-devserver-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

namespace {
std::string _readLine(int fd, int timeoutMs) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            throw std::runtime_error("the service printed no line in time");
        char c;
        if (read(fd, &c, 1) != 1)
            throw std::runtime_error("the service ended before it was ready");
        if (c == '\n')
            return line;
        line.push_back(c);
    }
}
} // namespace

ServerProcess::ServerProcess(std::vector<std::string> args, const std::filesystem::path& dir) {
    if (dir.empty()) {
        ownDir_ = std::make_unique<TempDir>();
        dataDir = ownDir_->path;
    } else {
        dataDir = dir;
    }
    const char* bin = std::getenv("ORVALEN_DEVSERVER");
    if (!bin)
        throw std::runtime_error("ORVALEN_DEVSERVER is not set");
    bool ownToken = true;
    for (const auto& a : args)
        ownToken = ownToken && a != "--no-admin-token";
    std::vector<std::string> argv = {bin, "--host", "127.0.0.1", "--port", "0", "--data", dataDir.string()};
    if (ownToken) {
        argv.emplace_back("--admin-token");
        argv.push_back(adminToken);
    }
    for (const auto& a : args)
        if (a != "--no-admin-token")
            argv.push_back(a);
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char*> cargs;
        cargs.reserve(argv.size() + 1);
        for (auto& a : argv)
            cargs.push_back(a.data());
        cargs.push_back(nullptr);
        execv(cargs[0], cargs.data());
        _exit(127);
    }
    close(out[1]);
    try {
        const std::string first = _readLine(out[0], 10000);
        const std::string prefix = "listening on ";
        if (first.rfind(prefix, 0) != 0)
            throw std::runtime_error("unexpected first line: " + first);
        url = first.substr(prefix.size());
        port = std::stoi(url.substr(url.rfind(':') + 1));
        if (!ownToken) {
            secondLine = _readLine(out[0], 5000);
            adminToken = secondLine.substr(secondLine.rfind(' ') + 1);
        }
    } catch (...) {
        close(out[0]);
        kill(SIGKILL);
        throw;
    }
    close(out[0]);
}

ServerProcess::~ServerProcess() {
    kill(SIGTERM);
}

void ServerProcess::kill(int signal) {
    if (pid_ <= 0)
        return;
    ::kill(pid_, signal);
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

Api::Api(const ServerProcess& server, std::string t)
    : token(std::move(t)), client_("127.0.0.1", server.port) {
    client_.set_read_timeout(20, 0);
}

httplib::Headers Api::_headers() const {
    httplib::Headers h{{"Accept", "application/json"}};
    if (!token.empty())
        h.emplace("Authorization", "Bearer " + token);
    return h;
}

Reply Api::_reply(const httplib::Result& r) {
    Reply out;
    if (!r) {
        out.error = r.error();
        return out;
    }
    out.status = r->status;
    out.text = r->body;
    out.body = Json::parse(r->body, nullptr, false);
    return out;
}

Reply Api::get(const std::string& path) {
    return _reply(client_.Get(path.c_str(), _headers()));
}
Reply Api::post(const std::string& path, const Json& body) {
    return postRaw(path, body.dump());
}
Reply Api::postRaw(const std::string& path, const std::string& body, const char* type) {
    return _reply(client_.Post(path.c_str(), _headers(), body, type));
}
Reply Api::del(const std::string& path) {
    return _reply(client_.Delete(path.c_str(), _headers()));
}
Reply Api::multipart(const httplib::MultipartFormDataItems& items) {
    return _reply(client_.Post("/v1/tracker/screenshots", _headers(), items));
}

std::string login(const ServerProcess& server, const std::string& email, const std::string& password) {
    Api api(server);
    const Reply r = api.post("/v1/auth/login", {{"email", email}, {"password", password}});
    REQUIRE(r.status == 200);
    return r.body.at("access_token").get<std::string>();
}

Api admin(const ServerProcess& server) {
    return Api(server, server.adminToken);
}

Signed signIn(const ServerProcess& server, const std::string& deviceKey, const std::string& email,
              const std::string& password) {
    Api api(server, login(server, email, password));
    const Reply r =
        api.post("/v1/tracker/register",
                 {{"device_key", deviceKey}, {"name", "PC-1"}, {"os", "Windows 11"}, {"version", "1.0.3"}});
    REQUIRE(r.status == 200);
    return Signed{std::move(api), r.body["device"]["id"].get<std::string>(), r.body};
}

std::string firstMsg(const Reply& r) {
    if (!r.body.is_object() || !r.body["detail"].is_array() || r.body["detail"].empty())
        return {};
    return r.body["detail"][0].value("msg", std::string());
}
