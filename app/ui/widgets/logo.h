#pragma once
// The product logo ("assets/logo-white.png") at a height in logical pixels, scaled for the screen's pixel
// ratio so it stays sharp at 100 % and 150 %.

#include <QPixmap>
#include <QWidget>

class Logo : public QWidget {
    Q_OBJECT
public:
    explicit Logo(int height, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    QPixmap scaled_;
    int height_;
};
