#include "app/ui/screens/status_chip.h"

#include "app/state/app_state.h"
#include "app/ui/theme.h"

StatusChip statusChip(const AppState& app) {
    StatusChip chip;
    const int pending = app.pending();
    if (!app.online) {
        chip.colour = QColor(theme::warning);
        // Counts the user's actions only, so it may read "0 saved" while activity data waits.
        chip.text = pending >= 1 ? QStringLiteral("Offline \u00B7 %1 saved").arg(app.pendingActions())
                                 : QStringLiteral("Offline");
    } else if (app.running()) {
        chip = {QStringLiteral("Tracking"), QColor(theme::accent), {}};
    } else if (app.clockedIn()) {
        chip = {QStringLiteral("Clocked in"), QColor(theme::accent), {}};
    } else {
        chip = {QStringLiteral("Not tracking"), QColor(theme::inkFaint), {}};
    }
    if (pending > 0)
        chip.tooltip = QStringLiteral("%1 item(s) waiting to be sent").arg(pending);
    else
        chip.tooltip = app.lastSyncAt ? QStringLiteral("Synced") : QStringLiteral("Not synced yet");
    return chip;
}
