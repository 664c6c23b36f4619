#pragma once

#include "service.h"

#include <httplib.h>

// Limits, error forms, the fault hook and every route of the service.
void configureServer(httplib::Server& server, Service& svc);
