#include "app/ui/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLocale>
#include <QPalette>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <algorithm>
#include <cctype>
#include <cmath>

namespace theme {

QColor tint(QRgb colour, qreal opacity) {
    QColor c = QColor::fromRgb(colour);
    c.setAlphaF(std::clamp(opacity, 0.0, 1.0));
    return c;
}

QFont font(qreal px, int weight) {
    QFont f(QString::fromLatin1(fontFamily));
    f.setWeight(static_cast<QFont::Weight>(weight));
    if (px == std::floor(px)) {
        f.setPixelSize(static_cast<int>(px));
    } else {
        // Pixel sizes are whole numbers in Qt; a point size at the screen's logical dots per inch gives
        // the same height in logical pixels.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const qreal dpi = screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
        f.setPointSizeF(px * 72.0 / dpi);
    }
    return f;
}

} // namespace theme

namespace {

// Fusion, with the few hints a palette and a style sheet cannot give.
class ThemeStyle : public QProxyStyle {
public:
    ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // A bullet every text font has; Fusion's large circle falls back to another font.
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QPalette _palette() {
    using namespace theme;
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, QRgb c) { p.setColor(QPalette::All, role, QColor(c)); };
    set(QPalette::Window, background);
    set(QPalette::WindowText, ink);
    set(QPalette::Base, inset);
    set(QPalette::AlternateBase, surface);
    set(QPalette::Text, ink);
    set(QPalette::Button, surface);
    set(QPalette::ButtonText, ink);
    set(QPalette::BrightText, ink);
    set(QPalette::Highlight, accent);
    set(QPalette::HighlightedText, background);
    set(QPalette::ToolTipBase, surface);
    set(QPalette::ToolTipText, ink);
    set(QPalette::PlaceholderText, inkFaint);
    set(QPalette::Link, accent);
    set(QPalette::LinkVisited, accent);
    set(QPalette::Light, line);
    set(QPalette::Midlight, line);
    set(QPalette::Mid, line);
    set(QPalette::Dark, inset);
    set(QPalette::Shadow, inset);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(inkFaint));
    return p;
}

// Only what the palette cannot say: menus, tooltips and slim scroll bars. Cards, pills, chips, fields and
// buttons paint themselves.
const char* const kStyleSheet = R"(
QToolTip { background: #182046; color: #EEF1F8; border: 1px solid #2A3458; padding: 4px 6px; }
QMenu { background: #182046; color: #EEF1F8; border: 1px solid #2A3458; border-radius: 10px; padding: 6px; }
QMenu::item { padding: 7px 14px 7px 28px; border-radius: 6px; }
QMenu::item:selected { background: rgba(20, 184, 166, 36); }
QMenu::item:disabled { color: #8E9AC0; }
QMenu::indicator { width: 14px; height: 14px; left: 8px; }
QMenu::separator { height: 1px; background: #2A3458; margin: 5px 8px; }
QScrollArea { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: #2A3458; border-radius: 3px; min-height: 32px; }
QScrollBar::handle:vertical:hover { background: #8E9AC0; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
)";

} // namespace

void buildTheme(QApplication& app) {
    // Where "Segoe UI" is missing (Linux), the packaged stand-in, then DejaVu Sans.
    QFont::insertSubstitutions(QString::fromLatin1(theme::fontFamily),
                               {QString::fromLatin1(theme::fallbackFamily), QStringLiteral("DejaVu Sans")});
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Fusion honours the palette everywhere; the native Windows style ignores it for some controls.
    app.setStyle(new ThemeStyle);
    app.setPalette(_palette());
    app.setFont(theme::font(14));
    app.setStyleSheet(QString::fromLatin1(kStyleSheet));
}

QColor hexColor(const std::optional<QString>& text) {
    if (!text)
        return QColor::fromRgba(theme::neutral);
    QString digits = *text;
    const qsizetype hash = digits.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        digits.remove(hash, 1);
    // "FF" + digits read as one number; only its low 32 bits count, which are its last eight digits.
    digits.prepend(QStringLiteral("FF"));
    for (const QChar c : digits)
        if (c.unicode() >= 128 || !std::isxdigit(static_cast<unsigned char>(c.toLatin1())))
            return QColor::fromRgba(theme::neutral);
    bool ok = false;
    const quint32 argb = digits.right(8).toUInt(&ok, 16);
    return ok ? QColor::fromRgba(argb) : QColor::fromRgba(theme::neutral);
}
