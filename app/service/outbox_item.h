#pragma once
// One request waiting in the outbox: what the "What was sent" view lists and the outbox sends.

#include "app/core/json.h"
#include "app/core/timefmt.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct OutboxItem {
    std::string kind; // "action", "block" or "apps"
    std::string path;
    Json body;
    std::size_t bytes = 0; // a summary's encoded size, once counted for the budget
    // Where the item stands in the outbox's log on disk: its ID there (0: not written yet), and whether the
    // line under that ID still says what the item says.
    std::uint64_t logId = 0;
    bool logged = false;
    // Passing refusals (408, 429, 5xx) in a row, and when the item may be tried again (none: at once). Kept
    // in memory only: a restart tries everything again.
    int refusals = 0;
    std::optional<Instant> retryAt{};
};
