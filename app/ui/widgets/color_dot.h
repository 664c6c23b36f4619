#pragma once
// A filled circle in one colour (a project's colour beside its name).

#include <QColor>
#include <QWidget>

// A filled circle, `diameter` logical pixels across.
class ColorDot : public QWidget {
public:
    ColorDot(int diameter, QWidget* parent = nullptr);
    void setColour(const QColor& colour);
    QColor colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};
