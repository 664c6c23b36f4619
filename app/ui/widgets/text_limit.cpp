#include "app/ui/widgets/text_limit.h"

#include <QLineEdit>
#include <algorithm>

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

QValidator::State CodePointLimit::validate(QString& input, int& pos) const {
    qsizetype excess = codePoints(input) - limit_;
    if (excess <= 0)
        return Acceptable;
    // What was just typed or pasted ends at the cursor: the excess comes off its end, whole characters
    // at a time; whatever is still over (a text set whole) comes off the end of the field.
    qsizetype at = std::clamp<qsizetype>(pos, 0, input.size());
    qsizetype from = at;
    while (excess > 0 && from > 0) {
        --from;
        if (from > 0 && input[from].isLowSurrogate() && input[from - 1].isHighSurrogate())
            --from;
        --excess;
    }
    input.remove(from, at - from);
    pos = int(from);
    qsizetype end = input.size();
    while (excess > 0 && end > 0) {
        --end;
        if (end > 0 && input[end].isLowSurrogate() && input[end - 1].isHighSurrogate())
            --end;
        --excess;
    }
    input.truncate(end);
    pos = std::min(pos, int(input.size()));
    return Acceptable;
}

void limitCodePoints(QLineEdit* field, qsizetype limit) {
    field->setValidator(new CodePointLimit(limit, field));
}
