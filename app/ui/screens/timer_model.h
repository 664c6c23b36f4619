#pragma once
// What the timer card offers, computed from the application state's documents without any widget: the
// chooser entries, the recent-entry chips and the running timer's title.

#include "app/core/json.h"

#include <QString>
#include <optional>
#include <vector>

namespace timer_model {

// One entry of a chooser: the value it selects (none for "No project" / "Any task") and its text.
struct Choice {
    std::optional<QString> value;
    QString text;
    std::optional<QString> color; // the project's "color" text, for the dot; none for tasks

    bool operator==(const Choice&) const = default;
};

inline constexpr int kMaxChips = 3;

// "No project", then each project that carries an "id" text, in the configuration's order. projects is the
// configuration's list (an array; nullptr: none), read where it is: a company may have 10^5 projects.
std::vector<Choice> projectChoices(const Json* projects);

// The project with this id, or nullptr (no id, or the project is gone from the configuration).
const Json* findProject(const Json* projects, const std::optional<QString>& id);

// "Any task", then the project's tasks that carry an "id" text: the user's own first ("  · yours"), each
// group in the configuration's order. Only "Any task" when the project has no usable task.
std::vector<Choice> taskChoices(const Json& project);

// Whether the project's tasks include this id.
bool hasTask(const Json& project, const QString& taskId);

// The chips of the start form: the first three recent entries.
std::vector<Json> recentChips(const std::vector<Json>& recent);

// The chips of the running view: the first three recent entries that differ from the running timer. An
// entry is the running one when both its project and its task equal the timer's (missing counts as null).
std::vector<Json> swapChips(const std::vector<Json>& recent, const Json& running);

// "Website · Design", "Website", or "No project" for a timer without project.
QString runningTitle(const Json& running);

} // namespace timer_model
