// Whole HTTP requests to the development service, running in this process with every route on a private
// data folder: request line, headers and body as they come over the socket, multipart uploads included.
// In the input "@TOKEN@" stands for a signed-in user's token and "@DEVICE@" for that user's device, so that
// the fuzzer reaches the routes behind the sign-in.

#include "crypto.h"
#include "schema.h"
#include "server_setup.h"
#include "tests/fuzz/fuzz_flags.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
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

// One connection: the request written whole, then the reply read until the service closes.
std::string exchange(const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        std::abort();
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    std::string reply;
    char buffer[4096];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return reply;
}

std::string field(const std::string& reply, const std::string& key) {
    const Json body = Json::parse(reply.substr(reply.find("\r\n\r\n") + 4), nullptr, false);
    return body.is_object() && body.contains(key) && body[key].is_string() ? body[key].get<std::string>()
                                                                           : "";
}

std::string post(const std::string& path, const std::string& body, const std::string& bearer = {}) {
    return exchange("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                    (bearer.empty() ? "" : "Authorization: Bearer " + bearer + "\r\n") +
                    "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n\r\n" + body);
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

    token = field(post("/v1/auth/login",
                       Json{{"email", svc.options.demoEmail}, {"password", svc.options.demoPassword}}.dump()),
                  "access_token");
    device = field(
        post("/v1/tracker/register",
             Json{{"device_key", "fuzz"}, {"name", "fuzz"}, {"os", "linux"}, {"version", "1.0.3"}}.dump(),
             token),
        "device_id");
    if (token.empty() || device.empty())
        std::abort();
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
