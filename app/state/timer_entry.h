#pragma once
// A timer entry as the recent list, the timer card and the tray handle it: the project and task it runs
// on, its note and the label shown for it. JSON stays its stored and sent form.

#include "app/core/json.h"

#include <QString>
#include <optional>

struct TimerEntry {
    // The service's ids as they came (a text, or whatever the service sent), null for none: two entries
    // are told apart by exactly these values.
    Json projectId = nullptr;
    Json taskId = nullptr;
    std::optional<QString> note;
    std::optional<QString> label;

    // From a recent entry or a running timer's record; a missing key and null are alike, and anything
    // but an object is an entry without project, task, note or label.
    static TimerEntry fromJson(const Json& object);
    // {"project_id", "task_id", "note", "label"}, null where there is none.
    Json toJson() const;
    // Runs on the same project and task (whatever the notes).
    bool sameTaskAs(const TimerEntry& other) const {
        return projectId == other.projectId && taskId == other.taskId;
    }
};
