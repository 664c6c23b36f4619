#pragma once
// What the top bar's status chip says: label, colour and the sync line as its tooltip.

#include <QColor>
#include <QString>

class AppState;

struct StatusChip {
    QString text;
    QColor colour;
    QString tooltip;
};

StatusChip statusChip(const AppState& app);
