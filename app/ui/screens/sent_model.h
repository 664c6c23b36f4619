#pragma once
// The rows of "What was sent": today's work of this computer, newest first, each either waiting in the
// outbox or accepted by the service (the sent journal), with the screenshots of the keeper's list.

#include "app/core/timefmt.h"

#include <QString>
#include <QStringList>
#include <vector>

class AppState;

struct SentRow {
    enum class State { waiting, sent, deleted };
    Instant at;          // when the item happened: its window's start, the capture, the action
    QString title;       // "Activity 09:40–09:50", "Screenshot 09:43", "Clocked in 09:02" …
    QStringList details; // one line each
    State state = State::waiting;
    QString status; // "waiting to be sent", "sent at HH:MM", "deleted"
    QString thumb;  // a screenshot's thumbnail file while it exists, else empty
};

// Today in local time as the clock gives it. Window titles appear only while titles are on.
std::vector<SentRow> sentRows(const AppState& app, Instant now);

// "45 s", "4m", "4m 10s", "1h 2m", with no-break spaces
QString secondsText(long long seconds);
