#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Reads the fields of an accepted reply, one per call: the result mark and the byte after it are passed
// over, fields are separated by single blanks and end at a blank, CR, LF, the prompt or the reply's end.
// RxPos counts the reply's bytes from 1, as the device's documentation does.
class ReplyFields
{
public:
    static constexpr qint16 FirstFieldPos = 3; // past the result mark and the byte after it

    // The reply's bytes, result mark first, prompt included when it came.
    explicit ReplyFields(QByteArray reply) : m_reply(std::move(reply)) {}

    // The field that begins at RxPos; RxPos then stands at the start of the following field.
    QString NextField();
    // The value of the next field: its longest decimal prefix, '.' always the point; 0 for none.
    float NextNumber();
    // The number at the start of a text, as NextNumber reads it.
    static float leadingNumber(const QString &text);

    // True when something other than CR and LF stands between the fields read so far and the reply's
    // last byte (its prompt): a further field, even an empty one.
    bool moreThanLineEndsRemain() const;
    qint16 position() const { return RxPos; }

private:
    QByteArray m_reply;
    qint16 RxPos = FirstFieldPos;
};
