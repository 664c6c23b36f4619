#pragma once
// One request waiting in the outbox: what the "What was sent" view lists and the outbox sends.

#include "app/core/json.h"

#include <cstddef>
#include <string>

struct OutboxItem {
    std::string kind; // "action", "block" or "apps"
    std::string path;
    Json body;
    std::size_t bytes = 0; // a summary's encoded size, once counted for the budget
};
