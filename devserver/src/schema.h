#pragma once

#include "service.h"

// Creates the tables when missing, seeds the demo company on the first start and keeps the demo user's
// email and password in step with the settings.
void prepareDatabase(Service& svc);
