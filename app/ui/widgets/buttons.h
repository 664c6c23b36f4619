#pragma once
// The theme's buttons, painted so they look the same on every platform style:
// filled (`accent`, text `background`, 14 px bold, radius 10, at least 44 high), outlined (text `ink`,
// `line` border, semi-bold, radius 10, at least 44 high), text (`accent`, no frame) and symbol-only buttons.
// A ring shows keyboard focus, also where the program moves the keyboard after keyboard use; a click gives
// no ring.

#include <QAbstractButton>
#include <QColor>
#include <QPushButton>

class QKeyEvent;

// Return and Enter press a focused button as Space does; true when the key was taken.
bool clickOnReturn(QAbstractButton* button, QKeyEvent* event);

class ThemeButton : public QPushButton {
    Q_OBJECT
public:
    enum class Kind { filled, outlined, text };

    ThemeButton(Kind kind, const QString& text, QWidget* parent = nullptr);

    // A symbol before the text, in the text's colour; empty for none.
    void setSymbol(const QString& name);
    // The background of a filled button (`accent` unless set, e.g. `danger` for a stop button).
    void setFill(const QColor& colour);
    void setTextPx(qreal px);
    Kind kind() const { return kind_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor _textColour() const;

    Kind kind_;
    QString symbol_;
    QColor fill_;
    bool keyboardFocus_ = false;
};

class FilledButton : public ThemeButton {
    Q_OBJECT
public:
    explicit FilledButton(const QString& text, QWidget* parent = nullptr)
        : ThemeButton(Kind::filled, text, parent) {}
};

class OutlinedButton : public ThemeButton {
    Q_OBJECT
public:
    explicit OutlinedButton(const QString& text, QWidget* parent = nullptr)
        : ThemeButton(Kind::outlined, text, parent) {}
};

class TextButton : public ThemeButton {
    Q_OBJECT
public:
    explicit TextButton(const QString& text, QWidget* parent = nullptr, qreal px = 13)
        : ThemeButton(Kind::text, text, parent) {
        setTextPx(px);
    }
};

// A round button that shows only a symbol. Its tooltip is also its accessible name.
class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    IconButton(const QString& symbol, const QColor& colour, const QString& tooltip, QWidget* parent = nullptr,
               int side = 32);
    void setSymbol(const QString& symbol, const QString& tooltip);
    QString symbol() const { return symbol_; }

    QSize sizeHint() const override { return {side_, side_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString symbol_;
    QColor colour_;
    int side_;
    bool keyboardFocus_ = false;
};
