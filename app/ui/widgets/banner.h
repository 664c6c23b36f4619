#pragma once
// A message box tinted with its colour at 12 %, corner radius 10, the text in that colour. Used for the
// home screen's error and notice strips and the sign-in error box.

#include <QColor>
#include <QLabel>

class Banner : public QLabel {
    Q_OBJECT
public:
    explicit Banner(QWidget* parent = nullptr, qreal fontPx = 12.5);
    // Repaints only when the text or the colour changes.
    void setMessage(const QString& text, const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};
