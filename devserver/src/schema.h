#pragma once

#include "service.h"

// Creates the tables when missing, seeds the demo company on the first start and keeps the demo user's
// email in step with the settings.
void prepareDatabase(Service& svc);
// Makes the demo user's password hash match the setting. Slow by design (a salted scrypt hash), so it runs
// after the service is listening; sign-in waits for it (Service::credentialsReady).
void settleDemoPassword(Service& svc);
