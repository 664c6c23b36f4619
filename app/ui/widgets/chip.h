#pragma once
// A small rounded button on `inset` with a `line` border: an optional symbol, then a 12 px label that is
// cut with "…" when wider than the row. The fill can show a choice (e.g. `accent` at 25 %).

#include <QAbstractButton>
#include <QColor>

class Chip : public QAbstractButton {
    Q_OBJECT
public:
    explicit Chip(const QString& text, QWidget* parent = nullptr);

    void setSymbol(const QString& name, const QColor& colour);
    // The background; `inset` unless set. Repaints only on a change.
    void setFill(const QColor& colour);
    QColor fill() const { return fill_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString symbol_;
    QColor symbolColour_;
    QColor fill_;
    bool keyboardFocus_ = false;
};
