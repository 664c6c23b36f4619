#include "app/ui/screens/update_banner.h"

#include "app/core/async.h"
#include "app/state/app_state.h"
#include "app/ui/links.h"
#include "app/ui/screens/card_parts.h"
#include "app/ui/screens/card_texts.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/painting.h"
#include "app/ui/widgets/progress_line.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

UpdateBanner::UpdateBanner(AppState& app, QWidget* parent)
    : QWidget(parent), app_(app), line_(themedLabel(12.5, QFont::DemiBold, theme::updateOrange, this, true)),
      action_(new LinkButton(QColor(theme::updateOrange), 12.5, this)),
      notes_(themedLabel(12, QFont::Normal, theme::inkSoft, this, true)), bar_(new ProgressLine(4, 4, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 10, 10);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(line_, 1, Qt::AlignVCenter);
    row->addWidget(action_, 0, Qt::AlignVCenter);
    column->addLayout(row);
    column->addWidget(notes_);
    column->addWidget(bar_);
    notes_->hide();
    bar_->hide();
    connect(action_, &QAbstractButton::clicked, this, &UpdateBanner::_act);
    connect(&app_, &AppState::changed, this, &UpdateBanner::sync);
}

void UpdateBanner::_act() {
    const Json offer = app_.update.value_or(Json::object());
    if (canInstall(offer))
        startDetached(app_.installUpdate(), "Install update");
    else
        openUrlDetached(json::qtext(offer, "download_url"));
}

void UpdateBanner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (stale_)
        sync();
}

void UpdateBanner::sync() {
    // A hidden window needs no work each second; the banner catches up when it is shown again.
    stale_ = !window()->isVisible();
    if (stale_)
        return;
    const Json offer = app_.update.value_or(Json::object());
    const bool available = json::isTrue(offer, "available");
    if (isHidden() == available)
        setVisible(available);
    if (!available)
        return;
    const auto progress = app_.downloadProgress;
    if (progress) {
        showText(line_, card_texts::downloadLine(offer, *progress));
        bar_->setValue(*progress, QColor(theme::updateOrange));
    } else {
        showText(line_, card_texts::offerLine(offer));
        const QString action =
            canInstall(offer) ? QStringLiteral("Install update") : QStringLiteral("Download");
        action_->setLabel(action);
    }
    const auto notes = progress ? std::nullopt : card_texts::offerNotes(offer);
    showText(notes_, notes.value_or(QString()), bool(notes));
    if (action_->isVisibleTo(this) == bool(progress))
        action_->setVisible(!progress);
    if (bar_->isVisibleTo(this) != bool(progress))
        bar_->setVisible(bool(progress));
}

void UpdateBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    painting::box(p, *this, rect(), 10, theme::tint(theme::updateOrange, 0.14));
}
