#pragma once

#include "service.h"

#include <httplib.h>

// The web pages the program links to ("/forgot", "/app"), screenshot thumbnails and published files.
void addWebPages(httplib::Server& server, Service& svc);
