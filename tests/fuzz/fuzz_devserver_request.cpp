// Whole HTTP requests to the development service, running in this process with every route on a private
// data folder: request line, headers and body as they come over the socket, multipart uploads included.
// In the input "@TOKEN@" stands for a signed-in user's token and "@DEVICE@" for that user's device, so that
// the fuzzer reaches the routes behind the sign-in.

#include "crypto.h"
#include "schema.h"
#include "server_setup.h"
#include "tests/fuzz/fuzz_flags.h"

#include <arpa/inet.h>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace {

Service svc;
httplib::Server server;
int port = 0;
std::string token, device;

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Whether reply holds a whole response: its headers and as many body bytes as they announce.
bool complete(const std::string& reply) {
    const std::size_t end = reply.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    std::string headers = reply.substr(0, end);
    for (char& c : headers)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = headers.find("\r\ncontent-length:");
    const std::size_t length =
        at == std::string::npos ? 0 : std::strtoul(headers.c_str() + at + 17, nullptr, 10);
    return reply.size() >= end + 4 + length;
}

// One connection: the request written whole, then the reply read until it is complete, the service
// closes, or nothing more comes for a while (a request it still waits the rest of). The connection stays
// open for writing meanwhile: the service drops a request whose sender has already half-closed.
std::string exchange(const std::string& request, int waitMs = 200) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        std::abort();
    const timeval wait{waitMs / 1000, (waitMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    std::string reply;
    char buffer[4096];
    for (ssize_t n; !complete(reply) && (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return reply;
}

std::string field(const std::string& reply, const std::string& key) {
    const std::size_t end = reply.find("\r\n\r\n");
    const Json body = end == std::string::npos ? Json() : Json::parse(reply.substr(end + 4), nullptr, false);
    return body.is_object() && body.contains(key) && body[key].is_string() ? body[key].get<std::string>()
                                                                           : "";
}

std::string post(const std::string& path, const std::string& body, const std::string& bearer = {}) {
    return exchange("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                        (bearer.empty() ? "" : "Authorization: Bearer " + bearer + "\r\n") +
                        "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\n\r\n" + body,
                    10000);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::addDefaultFlags(argc, argv, {"-max_len=65536", "-dict=" ORVALEN_FUZZ_DIR "/json.dict"});
    std::signal(SIGPIPE, SIG_IGN);
    std::string error;
    if (!setTimeZone("UTC", error))
        std::abort();
    char folder[] = "/tmp/orvalen-fuzz-devserver-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    svc.dataDir = folder;
    std::filesystem::create_directories(svc.shotsDir());
    std::filesystem::create_directories(svc.filesDir());
    svc.db = std::make_unique<Db>((svc.dataDir / "devserver.sqlite3").string());
    prepareDatabase(svc);
    svc.adminToken = newToken(); // the admin routes stay closed: their faults would stall the run
    settleDemoPassword(svc);
    std::promise<void> settled;
    settled.set_value();
    svc.credentialsReady = settled.get_future().share();
    configureServer(server, svc);
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        std::abort();
    std::thread([] { server.listen_after_bind(); }).detach();
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const std::string signIn =
        post("/v1/auth/login",
             Json{{"email", svc.options.demoEmail}, {"password", svc.options.demoPassword}}.dump());
    token = field(signIn, "access_token");
    const std::string registered = post(
        "/v1/tracker/register",
        Json{{"device_key", "fuzz"}, {"name", "fuzz"}, {"os", "linux"}, {"version", "1.0.3"}}.dump(), token);
    const std::size_t end = registered.find("\r\n\r\n");
    const Json doc =
        end == std::string::npos ? Json() : Json::parse(registered.substr(end + 4), nullptr, false);
    if (doc.is_object() && doc.contains("device") && doc["device"].is_object())
        device = field("\r\n\r\n" + doc["device"].dump(), "id");
    if (token.empty() || device.empty()) {
        std::fprintf(stderr, "could not sign in and register a device:\n%s\n", signIn.c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string request = replaceAll(fuzz::text(data, size), "@TOKEN@", token);
    request = replaceAll(std::move(request), "@DEVICE@", device);
    const std::string reply = exchange(request);
    // Whatever arrives, the service answers with a status line unless it dropped a request it could not
    // read at all; a 500 means a route failed on its input.
    if (reply.compare(0, 13, "HTTP/1.1 500 ") == 0)
        std::abort();
    return 0;
}
