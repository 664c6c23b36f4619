#include "app/ui/screens/desktop_card.h"

#include "app/ui/follow_state.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/eyebrow.h"
#include "app/ui/widgets/panel.h"
#include "app/ui/widgets/themed_label.h"

#include <QVBoxLayout>

namespace home_model {

QStringList desktopLines(const std::vector<AppState::DesktopLimit>& limits) {
    QStringList lines;
    for (const auto& limit : limits) {
        QString line = limit.measure + QStringLiteral(": ");
        const QString reason = QString::fromStdString(limit.capability.reason);
        line += reason.isEmpty() ? QStringLiteral("not available on this desktop.") : reason;
        if (!limit.capability.action.empty())
            line += QLatin1Char(' ') + QString::fromStdString(limit.capability.action);
        lines << line;
    }
    return lines;
}

} // namespace home_model

DesktopCard::DesktopCard(AppState& app, QWidget* parent)
    : QWidget(parent), app_(app), panel_(new Panel(this)),
      lines_(themedLabel(12, QFont::Normal, theme::inkSoft, panel_, true)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel_);
    panel_->body()->addWidget(new Eyebrow(QStringLiteral("On this desktop"), panel_));
    panel_->body()->addWidget(lines_);
    setVisible(false);
    // By the window: the card hides itself while there is nothing to say.
    followState(this, app_, [this] { _sync(); }, {.byWindow = true, .synced = true});
    _sync();
}

void DesktopCard::_sync() {
    const QStringList lines = home_model::desktopLines(app_.desktopLimits);
    if (lines == shown_)
        return;
    shown_ = lines;
    lines_->setText(lines.join(QLatin1Char('\n')));
    setVisible(!lines.isEmpty());
}
