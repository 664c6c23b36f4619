#pragma once
// A line field's length limit in characters as the user sees them: code points, so that an emoji or any
// other character outside the Basic Multilingual Plane counts once (QLineEdit::setMaxLength counts UTF-16
// units and would stop at 150 emoji for a limit of 300). An edit that would pass the limit keeps what fits:
// a paste is cut at the limit, a key typed at the limit adds nothing.

#include <QValidator>

class QLineEdit;

qsizetype codePoints(const QString& text);

class CodePointLimit : public QValidator {
    Q_OBJECT
public:
    CodePointLimit(qsizetype limit, QObject* parent);
    State validate(QString& input, int& pos) const override;

private:
    qsizetype limit_;
};

// Installs the limit on the field.
void limitCodePoints(QLineEdit* field, qsizetype limit);
