#include "app/ui/screens/timer_model.h"

#include "app/state/timer_entry.h"

#include <algorithm>

namespace timer_model {

namespace {

std::optional<QString> idOf(const Json& item) {
    const auto id = json::text(item, "id");
    return id ? std::optional<QString>(json::qstr(*id)) : std::nullopt;
}

} // namespace

std::vector<Choice> projectChoices(const Json* projects) {
    std::vector<Choice> out{{std::nullopt, QStringLiteral("No project"), std::nullopt}};
    if (!projects || !projects->is_array())
        return out;
    out.reserve(projects->size() + 1);
    for (const Json& p : *projects) {
        const auto id = p.is_object() ? idOf(p) : std::nullopt;
        if (!id)
            continue;
        const auto color = json::text(p, "color");
        out.push_back(
            {id, json::qtext(p, "name"), color ? std::optional<QString>(json::qstr(*color)) : std::nullopt});
    }
    return out;
}

const Json* findProject(const Json* projects, const std::optional<QString>& id) {
    if (!id || !projects || !projects->is_array())
        return nullptr;
    const std::string wanted = id->toStdString();
    const auto it = std::find_if(projects->begin(), projects->end(), [&](const Json& p) {
        return p.is_object() && json::text(p, "id") == wanted;
    });
    return it == projects->end() ? nullptr : &*it;
}

std::vector<Choice> taskChoices(const Json& project) {
    std::vector<Choice> out{{std::nullopt, QStringLiteral("Any task"), std::nullopt}};
    const Json* tasks = json::find(project, "tasks");
    if (!tasks || !tasks->is_array())
        return out;
    for (const bool mine : {true, false}) {
        for (const Json& t : *tasks) {
            const auto id = idOf(t);
            if (!id || json::isTrue(t, "mine") != mine)
                continue;
            QString text = json::qtext(t, "title");
            if (mine)
                text += QStringLiteral("  \u00B7 yours");
            out.push_back({id, text, std::nullopt});
        }
    }
    return out;
}

bool hasTask(const Json& project, const QString& taskId) {
    const Json* tasks = json::find(project, "tasks");
    if (!tasks || !tasks->is_array())
        return false;
    return std::any_of(tasks->begin(), tasks->end(), [&](const Json& t) { return idOf(t) == taskId; });
}

std::vector<Json> recentChips(const std::vector<Json>& recent) {
    return {recent.begin(), recent.begin() + std::min<std::ptrdiff_t>(kMaxChips, std::ssize(recent))};
}

std::vector<Json> swapChips(const std::vector<Json>& recent, const Json& running) {
    std::vector<Json> out;
    for (const Json& e : recent) {
        if (std::ssize(out) == kMaxChips)
            break;
        if (!TimerEntry::fromJson(e).sameTaskAs(TimerEntry::fromJson(running)))
            out.push_back(e);
    }
    return out;
}

QString runningTitle(const Json& running) {
    QString title = json::qtext(running, "project", QStringLiteral("No project"));
    if (const auto task = json::text(running, "task"))
        title += QStringLiteral(" \u00B7 ") + json::qstr(*task);
    return title;
}

} // namespace timer_model
