#pragma once

#include "service.h"

// The documents the program keeps; call with the database lock held.
// Its implicit move is noexcept: clang-tidy follows nlohmann's move into a branch that throws, which a
// move never takes.
struct CompanyInfo { // NOLINT(bugprone-exception-escape)
    std::string name;
    std::int64_t idleMinutes = 5;
    std::string scheduleName, scheduleStart, scheduleEnd;
    Json rules;
    Json privacy;
};
CompanyInfo loadCompany(Service& svc, std::int64_t companyId);

// Attendance and timer of the user's local "today" in the service's time zone.
Json stateDocument(Service& svc, const User& user);
Json configDocument(Service& svc, const User& user);
// The announced update offer, or null.
Json announcedUpdate(Service& svc);
