#pragma once
// A layer over the whole of its parent: follows the parent's size, takes every mouse press and keeps Tab
// and Shift+Tab among its own controls, and disables the parent's other children while it shows, so
// nothing below can be reached while it is up — by mouse, keyboard or an assistive tool. The base of the
// in-window dialogs and the away-time overlay.

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

class Cover : public QWidget {
    Q_OBJECT
public:
    Cover(QWidget* host, const QColor& dim);
    ~Cover() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void _cover(bool on);

    QColor dim_;
    bool covering_ = false;
    QList<QPointer<QWidget>> covered_;
};
