#pragma once
// What the program does when work with the service fails, by who asked and how it failed: one table, so
// that the statuses that end a session for each caller can be read and tested side by side.

#include <QString>
#include <exception>
#include <optional>

namespace failure_policy {

// The work that failed.
enum class Caller {
    startUp,      // the configuration fetched at start with a saved sign-in
    signIn,       // the user's sign-in
    pass,         // a synchronisation pass: flush, screenshot upload, heartbeat
    action,       // the user's timer and attendance actions
    awayRecord,   // the user's answer about away time
    screenshot,   // a screenshot taken and sent by the tick
    shotDeletion, // the user's deletion of a screenshot
};

// How it failed.
struct Failure {
    enum class Kind {
        offline, // the service could not be reached
        refused, // the service answered with an error status
        local,   // anything else: TLS, a request the client refuses to send, a disk or memory failure
    };
    Kind kind = Kind::local;
    int status = 0; // the service's status, when refused
};

// Sorts a thrown failure: OfflineException, ApiException (with its status), anything else.
Failure classify(const std::exception_ptr& failure);

enum class Outcome {
    endSession, // the sign-in is no longer valid: end the session
    queue,      // keep the work in the outbox for a later pass
    offline,    // note the service as unreachable and go on with what is kept here
    show,       // show the failure's text
    drop,       // let the work go without a word (it still counts here)
    passOn,     // not the service's: the caller passes the failure on
};

Outcome outcome(Caller caller, const Failure& failure);
// The same for a thrown failure; none when nothing failed.
std::optional<Outcome> outcome(Caller caller, const std::exception_ptr& failure);

// Why the service could not be reached, when there is more to say than that (the network's proxy asks for
// a sign-in the program cannot give); none for other failures.
std::optional<QString> offlineReason(const std::exception_ptr& failure);

// The text to show for a failure: the service's own for a refusal, the reason for anything else.
QString shownText(const std::exception_ptr& failure);

} // namespace failure_policy
