#pragma once
// The screenshot card: the schedule, what it means, and the newest screenshots with their deletion window.

#include "app/core/json.h"

#include <QWidget>
#include <vector>

class AppState;
class Panel;
class QLabel;
class QVBoxLayout;
class ShotRow;

class ShotsCard : public QWidget {
    Q_OBJECT
public:
    explicit ShotsCard(AppState& app, QWidget* parent = nullptr);
    void sync();

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppState& app_;
    Panel* panel_;
    QLabel* schedule_;
    QLabel* explanation_;
    QVBoxLayout* rows_;
    std::vector<ShotRow*> shown_;
    std::vector<std::string> keys_;
    bool stale_ = true;
};
