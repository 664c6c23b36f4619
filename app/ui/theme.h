#pragma once
// The program's single look: one dark palette, the font "Segoe UI", and the conversion of the service's
// colour texts. Every colour on every screen comes from here.

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

class QApplication;

namespace theme {

inline constexpr QRgb accent = 0xFF14B8A6;
inline constexpr QRgb background = 0xFF10162F;
inline constexpr QRgb surface = 0xFF182046;
inline constexpr QRgb inset = 0xFF0A0F24;
inline constexpr QRgb line = 0xFF2A3458;
inline constexpr QRgb ink = 0xFFEEF1F8;
inline constexpr QRgb inkSoft = 0xFFB7C0D8;
inline constexpr QRgb inkFaint = 0xFF8E9AC0;
inline constexpr QRgb danger = 0xFFF87171;
inline constexpr QRgb warning = 0xFFFBBF24;
inline constexpr QRgb updateOrange = 0xFFFF8A3D;

// The colour of a project without a colour of its own.
inline constexpr QRgb neutral = 0xFF94A3B8;

inline constexpr const char* fontFamily = "Segoe UI";
// Installed on Linux in place of "Segoe UI", so that text has the same shape and width on every machine.
inline constexpr const char* fallbackFamily = "Open Sans";

// A palette colour at an opacity from 0 to 1 (12 % tints, 14 % pills, 85 % dims).
QColor tint(QRgb colour, qreal opacity);

// The theme's font at a size in logical pixels (fractions such as 12.5 allowed) and a weight
// (QFont::Bold 700, DemiBold 600, ExtraBold 800).
QFont font(qreal px, int weight = QFont::Normal);

} // namespace theme

// Applies the theme to the whole application: style, palette, font, locale and a small style sheet.
// Call once, after the QApplication exists and before any screen is made.
void buildTheme(QApplication& app);

// A colour text of the service ("#RRGGBB" or "#AARRGGBB") as a colour; none, or a text that is not
// hexadecimal, gives the neutral slate grey.
QColor hexColor(const std::optional<QString>& text);
