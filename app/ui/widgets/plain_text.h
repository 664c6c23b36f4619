#pragma once
// Texts that come from the service, made safe for the places they are shown: they may carry markup,
// line breaks, tabs or very long words, and must still show as the plain text they are.

#include <QString>

// Line breaks and tabs as spaces, for one-line places (names, titles, menu entries).
QString oneLine(const QString& text);

// Lets a wrapped label break inside a word too long for any line (a long address, a run of letters);
// shorter words still wrap only between words. The breaks are invisible.
QString breakAnywhere(const QString& text);

// A tooltip shows text that looks like markup as rich text; this keeps it literal. Ordinary text is
// returned unchanged.
QString plainToolTip(const QString& text);
