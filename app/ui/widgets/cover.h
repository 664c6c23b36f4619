#pragma once
// A layer over the whole of its parent: follows the parent's size, takes every mouse press and keeps Tab
// and Shift+Tab among its own controls, so nothing below can be reached while it is up. The base of the
// in-window dialogs and the away-time overlay.

#include <QColor>
#include <QWidget>

class Cover : public QWidget {
    Q_OBJECT
public:
    Cover(QWidget* host, const QColor& dim);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QColor dim_;
};
