#pragma once
// A modal dialog inside the window: the window dims, a `surface` card with corner radius 14 sits in the
// middle. It runs no event loop of its own; its answer arrives through answered(). Esc and a press
// outside the card answer no. The sheet deletes itself once it has answered.

#include "app/ui/widgets/cover.h"

#include <QPointer>

class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;

class Sheet : public Cover {
    Q_OBJECT
public:
    Sheet(QWidget* host, const QString& title);

    QWidget* card() const { return card_; }
    // Content between the title and the buttons.
    QVBoxLayout* body() const { return body_; }
    // Buttons at the foot, right-aligned in the order added; `yes` answers yes, otherwise no.
    void addButton(QAbstractButton* button, bool yes);
    // Shows the sheet over the host and moves the focus into it.
    void open();

public Q_SLOTS:
    void answer(bool yes);

Q_SIGNALS:
    void answered(bool yes);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QWidget* card_;
    QVBoxLayout* body_;
    QHBoxLayout* buttons_;
    bool done_ = false;
    QPointer<QWidget> returnFocus_; // where the keyboard was before the sheet opened
};
