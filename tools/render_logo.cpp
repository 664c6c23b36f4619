// Draws assets/logo-white.png: the stopwatch of the program icon and the word "Orvalen", in white on a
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
    constexpr qreal radius = 74;
    const QPointF centre(h / 2, h - radius - ring / 2);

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
    // The stopwatch of the program icon, in white: case, crown, two hands and the hub.
    p.setPen(QPen(Qt::white, ring));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(centre.x() - 13, 0, 26, centre.y() - radius), 4, 4);
    p.setPen(QPen(Qt::white, 15, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, centre + QPointF(0, -radius * 0.62));
    p.drawLine(centre, centre + QPointF(radius * 0.45, radius * 0.19));
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre, 14, 14);
    p.fillPath(word, Qt::white);
    p.end();
    return image.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
