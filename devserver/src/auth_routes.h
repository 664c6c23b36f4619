#pragma once

#include "service.h"

#include <httplib.h>

void addAuthRoutes(httplib::Server& server, Service& svc);
// Creates a user of the company with a salted password hash; false when the email is taken.
bool createUser(Service& svc, std::int64_t companyId, const std::string& name, const std::string& email,
                const std::string& password, bool demo);
std::string normalizeEmail(const std::string& email);
