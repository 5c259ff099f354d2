// Cutting an accepted reply into its fields: NextField as text, NextNumber as a single-precision
// number that reads '.' as the point whatever the regional settings.
#include "link/exchange/ReplyFields.h"

#include <QLocale>
#include <QtTest>

#include <clocale>

namespace {

// Checks how an accepted reply is cut into fields. A Step holds the text that one NextField call
// must return and the position it must leave behind; the steps of a row run in order on one
// reader, because a call continues where the previous one stopped. Positions count from 1, and a
// new reader starts at 3, past the mark and the byte after it. Number cases go through both
// leadingNumber and NextNumber, under two regional settings.
struct Step
{
    QString field;
    int posAfter;
};

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TstReplyFields : public QObject
{
    Q_OBJECT

private slots:
    // In "1 12 34>" the first field lies at 3 and 4; its blank at 5 is consumed too, so reading
    // goes on at 6. The prompt, CR, LF and the end of the reply are not consumed: once there,
    // further calls return empty text and the position stays.
    void nextFieldWalksTheReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QList<Step>>("steps");
        QTest::newRow("two fields and the prompt")
            << QByteArray("1 12 34>") << QList<Step>{{"12", 6}, {"34", 8}, {"", 8}};
        QTest::newRow("versions, each field with its blank")
            << QByteArray("1 VEM02 2.07 >") << QList<Step>{{"VEM02", 9}, {"2.07", 14}, {"", 14}};
        QTest::newRow("two blanks make an empty field")
            << QByteArray("1 12  34>") << QList<Step>{{"12", 6}, {"", 7}, {"34", 9}, {"", 9}};
        QTest::newRow("CR LF before the prompt") << QByteArray("1 A\r\n>") << QList<Step>{{"A", 4}, {"", 4}, {"", 4}};
        QTest::newRow("a lone LF ends the fields") << QByteArray("1 A\nB>") << QList<Step>{{"A", 4}, {"", 4}};
        QTest::newRow("cut by the time-out inside a field") << QByteArray("1 12") << QList<Step>{{"12", 5}, {"", 5}};
        QTest::newRow("cut after a blank") << QByteArray("1 12 ") << QList<Step>{{"12", 6}, {"", 6}};
        QTest::newRow("the second byte is passed over") << QByteArray("1X12>") << QList<Step>{{"12", 5}};
        // Bytes from 0x80 up follow Windows-1252, not Latin-1: 0x80 becomes the euro sign, where
        // Latin-1 has a control character.
        QTest::newRow("code page characters")
            << QByteArray("1 caff\xe8 \x80\x9f>")
            << QList<Step>{{QStringLiteral("caff\u00e8"), 9}, {QStringLiteral("\u20ac\u0178"), 11}};
        // The start position already lies beyond this one-byte reply, and it must stay 3 rather
        // than be pulled back to the end.
        QTest::newRow("accepted mark alone") << QByteArray("1") << QList<Step>{{"", 3}, {"", 3}};
        QTest::newRow("date and time") << QByteArray("1 31/12/2024 23:59:58 >")
                                       << QList<Step>{{"31/12/2024", 14}, {"23:59:58", 23}, {"", 23}};
    }
    void nextFieldWalksTheReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QList<Step>, steps);
        ReplyFields fields(reply);
        for (const Step &step : steps) {
            QCOMPARE(fields.NextField(), step.field);
            QCOMPARE(fields.position(), qint16(step.posAfter));
        }
    }

    void aFieldTakesNothingBeyondItsReply()
    {
        // A reply cut short inside a larger buffer: the bytes after it belong to no field.
        const QByteArray buffer("1 12ABCDEFGH>");
        ReplyFields fields(buffer.left(4));
        QCOMPARE(fields.NextField(), QStringLiteral("12"));
        QCOMPARE(fields.NextField(), QString());
    }

    void leadingNumberReadsTheLongestDecimalPrefix_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("point") << "1.5" << 1.5;
        QTest::newRow("letters after digits") << "7A" << 7.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("no number") << "abc" << 0.0;
        QTest::newRow("minus") << "-3" << -3.0;
        QTest::newRow("plus and fraction") << "+2.25" << 2.25;
        QTest::newRow("fraction without integer part") << ".5" << 0.5;
        QTest::newRow("point without fraction") << "5." << 5.0;
        QTest::newRow("comma is not a point") << "1,5" << 1.0;
        QTest::newRow("second point ends it") << "1.2.3" << 1.2;
        QTest::newRow("no exponent") << "1e5" << 1.0;
        QTest::newRow("no other bases") << "0x1A" << 0.0;
        QTest::newRow("two signs") << "--1" << 0.0;
        QTest::newRow("sign alone") << "-" << 0.0;
        QTest::newRow("status word") << "256" << 256.0;
        QTest::newRow("largest 16-bit") << "32767" << 32767.0;
        // Single precision: the nearest float, not the exact integer.
        QTest::newRow("twelve digits") << "123456789012" << 123456790528.0;
        // Above 2^24 = 16777216 neighbouring floats are 2 apart, so 16777217 falls midway and
        // rounds to the even one.
        QTest::newRow("more digits than a float holds") << "16777217" << 16777216.0;
    }
    void leadingNumberReadsTheLongestDecimalPrefix()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        // The double 1.2 and the float 1.2 widened to double differ, so the expected value is
        // rounded to single precision before comparing.
        const double expectedSingle = double(float(expected));
        // The regional settings must not change what is read: C, then Italian (comma as decimal
        // separator) in both Qt's default locale and the C library's numeric locale when installed.
        const QLocale original;
        for (const bool italian : {false, true}) {
            if (italian) {
                QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
                std::setlocale(LC_NUMERIC, "it_IT.UTF-8");
            }
            QCOMPARE(double(ReplyFields::leadingNumber(text)), expectedSingle);

            // The 9 shows that the whole field is consumed even where its number ends early: "7A"
            // gives 7, and the next call gives 9. The empty text makes "1  9>", whose first field
            // is empty and reads as 0.
            ReplyFields fields("1 " + text.toLatin1() + " 9>");
            QCOMPARE(double(fields.NextNumber()), expectedSingle);
            QCOMPARE(double(fields.NextNumber()), 9.0); // the same call moved RxPos past the field
        }
        QLocale::setDefault(original);
        std::setlocale(LC_NUMERIC, "C");
    }

    void theItalianLocaleReallyUsesACommaHere()
    {
        // Guards the test above: it would prove nothing if the locale it sets kept '.' as separator.
        QCOMPARE(QLocale(QLocale::Italian, QLocale::Italy).decimalPoint(), QStringLiteral(","));
        if (!std::setlocale(LC_NUMERIC, "it_IT.UTF-8"))
            QSKIP("it_IT.UTF-8 is not installed (scripts/deps generates it): the test above switched only Qt's "
                  "default locale to Italian, not the C library's");
        // Copied before the locale is put back, since localeconv() points into storage that a
        // later setlocale may change. The comparison comes last because a failing QCOMPARE leaves
        // the function at once.
        const QByteArray cLibraryPoint = std::localeconv()->decimal_point;
        std::setlocale(LC_NUMERIC, "C");
        QCOMPARE(cLibraryPoint, QByteArray(","));
    }

    void statusReplyReadsTwoNumbers()
    {
        ReplyFields fields("1 256 0 >");
        QCOMPARE(fields.NextNumber(), 256.0f);
        QCOMPARE(fields.NextNumber(), 0.0f);
        // The blank at 8 went with the second number, so this call meets the prompt at 9: no field
        // is left, the result is 0 and the position stays.
        QCOMPARE(fields.NextNumber(), 0.0f);
        QCOMPARE(fields.position(), qint16(9));
    }
};

QTEST_GUILESS_MAIN(TstReplyFields)
#include "tst_reply_fields.moc"
