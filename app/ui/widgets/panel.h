#pragma once
// The frame of every card: `surface`, corner radius 14, a thin `line` border and, when given, a stripe
// 3 px high across the top inside the rounded outline.

#include <QColor>
#include <QWidget>
#include <optional>

class QVBoxLayout;

class Panel : public QWidget {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent = nullptr);

    // The card's content goes here (16 px padding, 10 px between rows).
    QVBoxLayout* body() const { return body_; }

    // Repaints only when the stripe actually changes.
    void setStripe(std::optional<QColor> colour);
    std::optional<QColor> stripe() const { return stripe_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* body_;
    std::optional<QColor> stripe_;
};
