#pragma once
// A message box tinted with its colour at 12 %, corner radius 10, the text in that colour. Used for the
// home screen's error and notice strips and the sign-in error box. A message longer than a few lines is
// cut with "…"; the whole of it is the box's tooltip and accessible name, and the cut box is a Tab stop
// that shows the whole message while it has the keyboard. Assistive tools meet the box as
// an alert and are told each new message once: when the box comes into view with it, or when it changes
// while in view (the same text set again is not news).

#include <QColor>
#include <QLabel>

class Banner : public QLabel {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 4;

    explicit Banner(QWidget* parent = nullptr, qreal fontPx = 12.5);
    // Repaints only when the text or the colour changes.
    void setMessage(const QString& text, const QColor& colour);
    QString message() const { return message_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void _fit();

    QColor colour_;
    QString message_;
    int fittedWidth_ = -1;
    bool long_ = false; // more than the box shows uncut
};
