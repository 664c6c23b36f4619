#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A queued misbehaviour for the next requests whose path starts with a prefix.
struct Fault {
    std::string path;
    int status = 0; // 0: answer normally (after the delay)
    std::string detail;
    int delayMs = 0;
    bool drop = false; // close the connection without any reply
    int times = 1;
    // The route runs as usual, then its reply misbehaves: "trickle" (the headers at once, the body in
    // eight pieces, one every intervalMs), "huge" (12 MB of white space before the reply, without a declared
    // length), "stall" (half the body, then nothing for delayMs or 10 s).
    std::string reply;
    int intervalMs = 500;
    std::string retryAfter; // sent as the Retry-After header of a status fault, when not empty

    std::string message() const {
        return detail.empty() ? "Injected failure (" + std::to_string(status) + ")." : detail;
    }
};

// A status fault for a request with a body is answered by the route, once the body has been read: answered
// before, the unread body would stay on the kept-alive connection and be read as the next request. Held
// per server thread, as each thread serves one request at a time.
void holdForRoute(const Fault& fault);
std::optional<Fault> takeHeldFault();
// A reply fault, held the same way for the route's answer.
void holdReply(const Fault& fault);
std::optional<Fault> takeHeldReply();

class Faults {
public:
    void add(const Fault& fault);
    void clear();
    // Uses up one application of the first fault that matches the path.
    std::optional<Fault> take(const std::string& path);
    // Requests that met a fault since the queue was last cleared.
    int met();

private:
    std::mutex mutex_;
    std::vector<Fault> queue_;
    int met_ = 0;
};
