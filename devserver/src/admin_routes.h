#pragma once

#include "service.h"

#include <httplib.h>

// The loopback-only admin interface for tests and the demo, under /admin/.
void addAdminRoutes(httplib::Server& server, Service& svc);
// Applies a queued fault to a request; true when the request is answered (or dropped) by it.
bool applyFault(Service& svc, const httplib::Request& req, httplib::Response& res);
bool isSafeFileName(const std::string& name);
