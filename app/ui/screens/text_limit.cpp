#include "app/ui/screens/text_limit.h"

#include <QLineEdit>

qsizetype codePoints(const QString& text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

CodePointLimit::CodePointLimit(qsizetype limit, QObject* parent) : QValidator(parent), limit_(limit) {}

QValidator::State CodePointLimit::validate(QString& input, int&) const {
    return codePoints(input) <= limit_ ? Acceptable : Invalid;
}

void limitCodePoints(QLineEdit* field, qsizetype limit) {
    field->setValidator(new CodePointLimit(limit, field));
}
