#include "app/ui/widgets/plain_text.h"

#include <QTextBoundaryFinder>
#include <QTextDocument>

namespace {
// Longer than any ordinary word, shorter than the narrowest line of the window's text.
constexpr qsizetype kLongWord = 20;
constexpr QChar kBreak(0x200B); // zero-width space: a break opportunity that draws nothing
} // namespace

QString oneLine(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == QLatin1Char('\v') ||
            c == QLatin1Char('\f'))
            c = QLatin1Char(' ');
    return out;
}

QString breakAnywhere(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype wordStart = 0;
    while (wordStart < text.size()) {
        qsizetype wordEnd = wordStart;
        while (wordEnd < text.size() && !text[wordEnd].isSpace())
            ++wordEnd;
        const QString word = text.mid(wordStart, wordEnd - wordStart);
        if (word.size() <= kLongWord) {
            out += word;
        } else {
            // Between characters as the reader sees them, never inside one (a surrogate pair, an accent).
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
            qsizetype from = 0;
            for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
                if (from > 0)
                    out += kBreak;
                out += word.mid(from, at - from);
                from = at;
            }
        }
        qsizetype spaceEnd = wordEnd;
        while (spaceEnd < text.size() && text[spaceEnd].isSpace())
            ++spaceEnd;
        out += text.mid(wordEnd, spaceEnd - wordEnd);
        wordStart = spaceEnd;
    }
    return out;
}

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaped inside a paragraph: shown as rich text, it reads as the characters typed.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}
