// The symbols as icons: drawn by symbols::paint (from the SVG sources, or from their masks where Qt has
// no SVG support) at whatever size and pixel ratio the icon is asked for.
#include "app/ui/symbols.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace {

class SymbolEngine : public QIconEngine {
public:
    SymbolEngine(QString name, QColor colour) : name_(std::move(name)), colour_(colour) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor c = colour_;
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.45);
        symbols::paint(*painter, rect, name_, c);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pm(size * scale);
        pm.fill(Qt::transparent);
        pm.setDevicePixelRatio(scale);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pm;
    }
    QIconEngine* clone() const override { return new SymbolEngine(name_, colour_); }
    QString key() const override { return QStringLiteral("orvalen-symbol"); }

private:
    QString name_;
    QColor colour_;
};

} // namespace

namespace symbols {

QIcon icon(const QString& name, const QColor& colour) {
    return QIcon(new SymbolEngine(name, colour));
}

} // namespace symbols
