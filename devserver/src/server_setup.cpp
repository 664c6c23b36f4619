#include "server_setup.h"

#include "admin_routes.h"
#include "auth_routes.h"
#include "http_util.h"
#include "shot_routes.h"
#include "time_routes.h"
#include "tracker_routes.h"
#include "web_pages.h"

#include <iostream>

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

} // namespace

void configureServer(httplib::Server& server, Service& svc) {
    server.set_payload_max_length(kMaxPayload);
    server.set_read_timeout(30, 0);
    server.set_write_timeout(30, 0);
    server.set_keep_alive_max_count(100);
    // A reply goes out as headers and body in two writes: with Nagle's algorithm the body would wait for
    // the client's delayed acknowledgement, about 40 ms on every request.
    server.set_tcp_nodelay(true);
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
