#include "app/state/timer_entry.h"

#include "app/core/json_text.h"

namespace {

Json valueOrNull(const Json& object, const char* key) {
    const Json* v = json::find(object, key);
    return v ? *v : Json(nullptr);
}

} // namespace

TimerEntry TimerEntry::fromJson(const Json& object) {
    return {valueOrNull(object, "project_id"), valueOrNull(object, "task_id"), json::optText(object, "note"),
            json::optText(object, "label")};
}

Json TimerEntry::toJson() const {
    Json entry = Json::object();
    entry["project_id"] = projectId;
    entry["task_id"] = taskId;
    entry["note"] = json::textOrNull(note);
    entry["label"] = json::textOrNull(label);
    return entry;
}
