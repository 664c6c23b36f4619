#pragma once
// The program's symbols (eye, crossed eye, shield, three dots, play, swap, check, no-entry, upload), drawn as
// vectors in any colour at any size, so they stay sharp at fractional scale factors.

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace symbols {

inline constexpr const char* eye = "eye";
inline constexpr const char* eyeOff = "eye_off";
inline constexpr const char* shield = "shield";
inline constexpr const char* moreVert = "more_vert";
inline constexpr const char* play = "play";
inline constexpr const char* swap = "swap";
inline constexpr const char* checkCircle = "check_circle";
inline constexpr const char* noEntry = "no_entry";
inline constexpr const char* upload = "upload";

// Draws the symbol into the rectangle (its 24-unit square scaled to fit).
void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& colour);

// The symbol as an icon that renders at whatever size and pixel ratio it is asked for.
QIcon icon(const QString& name, const QColor& colour);

} // namespace symbols
