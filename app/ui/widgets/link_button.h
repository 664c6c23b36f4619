#pragma once
// A text-only button in one colour (a link-like action), with a focus ring for the keyboard.

#include <QAbstractButton>
#include <QColor>

class LinkButton : public QAbstractButton {
public:
    LinkButton(const QColor& colour, qreal px, QWidget* parent = nullptr);
    // Sets the text and accessible name when they change.
    void setLabel(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor colour_;
    bool keyboardFocus_ = false;
};
