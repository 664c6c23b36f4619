#pragma once
// The home screen's texts and small decisions: its greeting, the attendance line, the activity, screenshot
// and update cards, the away-time overlay and the privacy dialog, kept apart from the widgets so that each
// rule can be checked on its own.

#include "app/core/json.h"
#include "app/core/timefmt.h"
#include "app/sensing/idle_prompt.h"
#include "platform/updates.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

class AppState;

namespace home_model {

// --- Activity ---
QString tasksToday(std::int64_t minutes);
// Share of the bar to fill, 0 to 1; none (no live block, or too few seconds) fills nothing.
double activityFill(std::optional<int> percent);
// Below 50 % (none counting as 0) the bar is drawn in the warning colour.
bool activityLow(std::optional<int> percent);
QString activityLine(std::optional<int> percent);
QString notTrackingLine();

// --- Screenshots ---
inline constexpr int kMaxShotRows = 6;
QString shotsSchedule(const QString& mode, const QString& timing);
QString shotsExplanation(bool tracking);
// The newest records to list (the visible list is newest first).
std::vector<Json> shotRows(const Json& visible);
QString shotStatus(const Json& record);
// "Delete (until 14:13)" while now is before the record's "delete_until"; none once it is kept. A record
// whose deadline cannot be read is kept: nothing says it may still be deleted.
std::optional<QString> deleteLabel(const Json& record, Instant now);
// The two halves of deleteLabel, so that a row reads its record's deadline once, not every second.
std::optional<Instant> deleteDeadline(const Json& record);
QString deleteText(Instant deadline);

// --- Update ---
// p × 100 rounded to the nearest whole number, halves away from zero.
std::int64_t roundedPercent(double p);
QString offerLine(const Json& update);
// What the banner offers while no installation runs: its line, its button and a line of information under
// them. The button is "Install update" where the program installs the offer itself, else "Download" (the
// browser fetches it); where another installs new versions there is no button, and the information line
// says who does, so that nothing is downloaded and tracking goes on.
struct OfferView {
    QString line;
    std::optional<QString> action;
    std::optional<QString> info;
};
OfferView offerView(const Json& update, platform::UpdateInstaller installer);
QString downloadLine(const Json& update, double progress);
// The notes, only when they are a non-empty text.
std::optional<QString> offerNotes(const Json& update);

// --- Away time ---
inline const QStringList kReasons{QStringLiteral("Meeting"), QStringLiteral("Phone call"),
                                  QStringLiteral("Break"), QStringLiteral("Thinking or planning")};
inline constexpr int kMaxReason = 200;
inline constexpr int kMaxNote = 300;
QString awayTitle(const IdlePrompt& prompt);
QString awaySentence(const IdlePrompt& prompt);

// --- Privacy ---
// The texts of a privacy list ("recorded" or "not_recorded"); a missing list is empty and entries that are
// not texts are skipped.
QStringList privacyItems(const Json& privacy, const char* key);

// --- Greeting and attendance ---
// "Hi " and the first word of the user's name.
QString greeting(const Json& user);
// Company · schedule name (or "Office hours") start–end.
QString companyLine(const Json& company, const Json& schedule);
// Late minutes from the attendance document: summary.late_minutes cut to a whole number, 0 when absent.
std::int64_t lateMinutes(const AppState& app);
// "Clocked in", "Clocked in · 12m late" or "Not clocked in".
QString attendanceLine(const AppState& app);

} // namespace home_model
