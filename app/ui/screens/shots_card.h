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

private:
    void _sync();

    AppState& app_;
    Panel* panel_;
    QLabel* schedule_;
    QLabel* explanation_;
    QVBoxLayout* rows_;
    std::vector<ShotRow*> shown_;
    std::vector<std::string> keys_;
};
