#pragma once

#include "service.h"

#include <httplib.h>

// Device registration, configuration, heartbeat, away-time decisions, activity blocks, application summaries.
void addTrackerRoutes(httplib::Server& server, Service& svc);
