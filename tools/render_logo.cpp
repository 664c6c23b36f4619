// Draws assets/logo-white.png: an open ring with a dot in its gap, and the word "Orvalen", in white on a
// transparent ground, four times the 44-px height the sign-in screen shows, so it stays sharp when
// scaled down. Run once after changing the drawing; the PNG is checked in.
//
//   render_logo <output.png>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cmath>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: render_logo <output.png>\n";
        return 2;
    }
    constexpr qreal h = 176;
    constexpr qreal ring = 15;
    constexpr qreal radius = (h - ring) / 2 - 6;
    const QPointF centre(h / 2, h / 2);

    QFont font(QStringLiteral("Open Sans"));
    font.setWeight(QFont::ExtraBold);
    font.setPixelSize(104);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -1.5);
    QPainterPath word;
    word.addText(0, 0, font, QStringLiteral("Orvalen"));
    const QRectF wordBox = word.boundingRect();
    // The word's capital height sits on the ring's middle.
    word.translate(h + 30 - wordBox.left(), h / 2 - wordBox.top() - wordBox.height() / 2 + 1);

    const int width = static_cast<int>(std::ceil(word.boundingRect().right() + 4));
    QImage image(width, static_cast<int>(h), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, ring, Qt::SolidLine, Qt::RoundCap));
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Qt counts angles counter-clockwise from three o'clock in sixteenths of a degree.
    p.drawArc(circle, 75 * 16, 300 * 16);
    const qreal gap = 45 * M_PI / 180;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(centre.x() + radius * std::cos(gap), centre.y() - radius * std::sin(gap)), 15, 15);
    p.drawEllipse(centre, 22, 22);
    p.fillPath(word, Qt::white);
    p.end();
    return image.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
