// orvalen-devserver: the development tracker service for end-to-end tests and the demo.
#include "admin_routes.h"
#include "auth_routes.h"
#include "crypto.h"
#include "http_util.h"
#include "options.h"
#include "schema.h"
#include "shot_routes.h"
#include "time_routes.h"
#include "tracker_routes.h"
#include "web_pages.h"

#include <csignal>
#include <future>
#include <iostream>
#include <thread>

namespace {

constexpr size_t kMaxPayload = 64 * 1024 * 1024;

std::string _defaultDetail(int status) {
    switch (status) {
    case 400:
        return "The request could not be read.";
    case 404:
        return "Not Found.";
    case 405:
        return "Method Not Allowed.";
    case 413:
        return "The request body is too large.";
    case 414:
        return "The address is too long.";
    case 416:
        return "The requested range cannot be served.";
    default:
        return "The request failed (error " + std::to_string(status) + ").";
    }
}

void _configure(httplib::Server& server, Service& svc) {
    server.set_payload_max_length(kMaxPayload);
    server.set_read_timeout(30, 0);
    server.set_write_timeout(30, 0);
    server.set_keep_alive_max_count(100);
    // Replies that cpp-httplib makes on its own (unknown path, oversized body) get the service's error form.
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            sendJson(res, res.status, {{"detail", _defaultDetail(res.status)}});
            return httplib::Server::HandlerResponse::Handled;
        }));
    server.set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
            try {
                if (ep)
                    std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                std::cerr << "error in " << req.method << " " << req.path << ": " << e.what() << std::endl;
            } catch (...) {
            }
            sendJson(res, 500, {{"detail", "The service had a problem. Try again in a minute."}});
        });
    server.set_pre_routing_handler([&svc](const httplib::Request& req, httplib::Response& res) {
        return applyFault(svc, req, res) ? httplib::Server::HandlerResponse::Handled
                                         : httplib::Server::HandlerResponse::Unhandled;
    });
    addAuthRoutes(server, svc);
    addTrackerRoutes(server, svc);
    addTimeRoutes(server, svc);
    addShotRoutes(server, svc);
    addAdminRoutes(server, svc);
    addWebPages(server, svc);
}

} // namespace

int main(int argc, char** argv) {
    Service svc;
    std::string error;
    bool help = false;
    if (!parseOptions(argc, argv, svc.options, error, help)) {
        std::cerr << "orvalen-devserver: " << error << "\n" << usageText();
        return 2;
    }
    if (help) {
        std::cout << usageText();
        return 0;
    }
    if (!setTimeZone(svc.options.timeZone, error)) {
        std::cerr << "orvalen-devserver: " << error << "\n";
        return 2;
    }

    // Signals are taken by one thread with sigwait; every other thread inherits the blocked mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<httplib::Server> server;
    try {
        svc.dataDir = std::filesystem::absolute(svc.options.dataDir);
        std::filesystem::create_directories(svc.dataDir);
        std::filesystem::create_directories(svc.shotsDir());
        std::filesystem::create_directories(svc.filesDir());
        svc.db = std::make_unique<Db>((svc.dataDir / "devserver.sqlite3").string());
        prepareDatabase(svc);
        svc.adminToken = svc.options.adminToken.empty() ? newToken() : svc.options.adminToken;
        if (!svc.options.tlsCert.empty()) {
            auto tls =
                std::make_unique<httplib::SSLServer>(svc.options.tlsCert.c_str(), svc.options.tlsKey.c_str());
            if (!tls->is_valid()) {
                std::cerr << "orvalen-devserver: the TLS certificate or key cannot be used\n";
                return 1;
            }
            server = std::move(tls);
        } else {
            server = std::make_unique<httplib::Server>();
        }
        _configure(*server, svc);
    } catch (const std::exception& e) {
        std::cerr << "orvalen-devserver: " << e.what() << "\n";
        return 1;
    }

    int port = svc.options.port;
    if (port == 0) {
        port = server->bind_to_any_port(svc.options.host);
    } else if (!server->bind_to_port(svc.options.host, port)) {
        port = -1;
    }
    if (port <= 0) {
        std::cerr << "orvalen-devserver: cannot listen on " << svc.options.host << ":" << svc.options.port
                  << "\n";
        return 1;
    }

    svc.credentialsReady = std::async(std::launch::async, [&svc] { settleDemoPassword(svc); }).share();
    std::thread stopper([&server, signals] {
        int sig = 0;
        sigwait(&signals, &sig);
        server->stop();
    });
    stopper.detach();

    const std::string host =
        svc.options.host.find(':') != std::string::npos ? "[" + svc.options.host + "]" : svc.options.host;
    std::cout << "listening on " << (svc.options.tlsCert.empty() ? "http" : "https") << "://" << host << ":"
              << port << std::endl;
    if (svc.options.adminToken.empty())
        std::cout << "admin token " << svc.adminToken << std::endl;

    const bool ok = server->listen_after_bind();
    return ok ? 0 : 1;
}
