#pragma once

#include "db.h"
#include "faults.h"
#include "options.h"
#include "time_util.h"

#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

using Json = nlohmann::ordered_json;

// Everything the request handlers share. The database is used by one request at a time.
struct Service {
    Options options;
    std::filesystem::path dataDir;
    std::string adminToken;
    std::unique_ptr<Db> db;
    std::mutex dbMutex;
    Clock clock;
    Faults faults;
    std::shared_future<void> credentialsReady; // the demo password hash is settled

    std::filesystem::path shotsDir() const { return dataDir / "screenshots"; }
    std::filesystem::path filesDir() const { return dataDir / "files"; }

    // Notes what arrived for the admin interface's "received" list; call with the database lock held. The
    // entries one request makes (a batch of blocks) share its arrival time, so a repeated request can be told
    // by its time.
    void record(const std::string& kind, const std::string& path, const std::optional<std::string>& deviceId,
                const Json& body, std::optional<Micros> at = std::nullopt);
};

struct User {
    std::int64_t id = 0;
    std::int64_t companyId = 0;
    std::string name;
    std::string email;
};

struct Device {
    std::string id;
    std::int64_t userId = 0;
    bool disabled = false;
};
