#include "app/ui/screens/update_banner.h"

#include "app/core/async.h"
#include "app/state/app_state.h"
#include "app/ui/follow_state.h"
#include "app/ui/links.h"
#include "app/ui/screens/home_model.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/link_button.h"
#include "app/ui/widgets/painting.h"
#include "app/ui/widgets/progress_line.h"
#include "app/ui/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

UpdateBanner::UpdateBanner(AppState& app, QWidget* parent)
    : QWidget(parent), app_(app), line_(themedLabel(12.5, QFont::DemiBold, theme::updateOrange, this, true)),
      action_(new LinkButton(QColor(theme::updateOrange), 12.5, this)),
      info_(themedLabel(12, QFont::Normal, theme::updateOrange, this, true)),
      notes_(themedLabel(12, QFont::Normal, theme::inkSoft, this, true)), bar_(new ProgressLine(4, 4, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 10, 10);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(line_, 1, Qt::AlignVCenter);
    row->addWidget(action_, 0, Qt::AlignVCenter);
    column->addLayout(row);
    column->addWidget(info_);
    column->addWidget(notes_);
    column->addWidget(bar_);
    info_->hide();
    notes_->hide();
    bar_->hide();
    connect(action_, &QAbstractButton::clicked, this, &UpdateBanner::_act);
    followState(this, app_, [this] { _sync(); }, {.byWindow = true});
}

void UpdateBanner::_act() {
    const Json offer = app_.update.value_or(Json::object());
    const home_model::OfferView view = home_model::offerView(offer, app_.updateInstaller());
    if (!view.action)
        return;
    if (canInstall(offer))
        startDetached(app_.installUpdate(), "Install update");
    else
        openUrlDetached(json::qtext(offer, "download_url"));
}

void UpdateBanner::_sync() {
    const Json offer = app_.update.value_or(Json::object());
    const bool available = json::isTrue(offer, "available");
    if (isHidden() == available)
        setVisible(available);
    if (!available)
        return;
    const auto progress = app_.downloadProgress;
    std::optional<QString> action;
    std::optional<QString> info;
    if (progress) {
        showText(line_, home_model::downloadLine(offer, *progress));
        bar_->setValue(*progress, QColor(theme::updateOrange));
    } else {
        home_model::OfferView view = home_model::offerView(offer, app_.updateInstaller());
        showText(line_, view.line);
        action = std::move(view.action);
        info = std::move(view.info);
        if (action)
            action_->setLabel(*action);
    }
    showText(info_, info.value_or(QString()), bool(info));
    const auto notes = progress ? std::nullopt : home_model::offerNotes(offer);
    showText(notes_, notes.value_or(QString()), bool(notes));
    if (action_->isVisibleTo(this) != bool(action))
        action_->setVisible(bool(action));
    if (bar_->isVisibleTo(this) != bool(progress))
        bar_->setVisible(bool(progress));
}

void UpdateBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    painting::box(p, *this, rect(), 10, theme::tint(theme::updateOrange, 0.14));
}
