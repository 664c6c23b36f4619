#pragma once
// "On this desktop": one line for each measure this desktop does not let the program make (fully), with
// the reason and the one thing that fixes it. Hidden while everything is measured.

#include "app/state/app_state.h"

#include <QStringList>
#include <QWidget>
#include <vector>

class Panel;
class QLabel;

namespace home_model {
// "Activity: This desktop tells programs nothing about keyboard and mouse use." and the fix after it.
QStringList desktopLines(const std::vector<AppState::DesktopLimit>& limits);
} // namespace home_model

class DesktopCard : public QWidget {
    Q_OBJECT
public:
    explicit DesktopCard(AppState& app, QWidget* parent = nullptr);

private:
    void _sync();

    AppState& app_;
    Panel* panel_;
    QLabel* lines_;
    QStringList shown_;
};
