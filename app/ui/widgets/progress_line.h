#pragma once
// A flat progress bar: a rounded `inset` track and a fill in one colour up to a share from 0 to 1. Assistive
// tools meet a progress bar with the accessible name its owner gives and the share in percent as its value.

#include <QColor>
#include <QWidget>

class ProgressLine : public QWidget {
    Q_OBJECT
public:
    ProgressLine(int height, qreal radius, QWidget* parent = nullptr);

    // Repaints only when the share or the colour changes; the share is clamped to 0..1.
    void setValue(qreal share, const QColor& fill);
    qreal value() const { return value_; }
    int percent() const;
    QColor fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal radius_;
    qreal value_ = 0;
    QColor fill_;
};
