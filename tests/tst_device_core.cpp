// The status words and clock texts of the device windows, as the windows and the command-line tool
// compute them, without any window.
#include "device/ClockTexts.h"
#include "device/StatusWord.h"

#include <QLocale>
#include <QtTest>

#include <cmath>
#include <limits>

// Checks the conversions behind the device windows: a number into a 16-bit status word with its
// decimal, hexadecimal and bit views, and date and time texts into a clock command. Qt Test runs
// each private slot as a test, and a slot whose name ends in _data first fills the table whose
// rows the slot of the same name then takes one by one. The rows hold literal expected results, so
// a change of text format or rounding shows up as a failing row. The default locale is the one
// piece of shared state that a test changes, and it is put back within that test.
class TstDeviceCore : public QObject
{
    Q_OBJECT

private:
    // The bits from 0 to 15 that a word has set.
    static QList<int> setBits(const StatusWord &word)
    {
        // Bits are gathered in ascending order, and list comparison depends on order, so the
        // expected lists in the table must ascend too.
        QList<int> bits;
        for (int bit = 0; bit < 16; ++bit)
            if (word.isSet(bit))
                bits.append(bit);
        return bits;
    }

private slots:
    void statusWordTexts_data()
    {
        // The values streamed into a row must follow the order and types of these columns, and
        // QFETCH finds them again by these names.
        QTest::addColumn<double>("number");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QList<int>>("bits");

        // Rows with nearly all bits set cut their list from this one: mid(1) drops bit 0 and
        // leaves 1 to 15, while mid(0, 15) drops bit 15 and leaves 0 to 14.
        const QList<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        // 2049 is 2048 + 1, so bits 11 and 0 are set and the hex text is 801H, without leading
        // zeros. The decimal text of a number that is not negative starts with a blank where the
        // minus would stand.
        QTest::newRow("2049: bits 0 and 11") << 2049.0 << 2049 << " 2049"
                                             << "801H" << QList<int>{0, 11};
        QTest::newRow("4096: bit 12 only") << 4096.0 << 4096 << " 4096"
                                           << "1000H" << QList<int>{12};
        QTest::newRow("1023: bits 0 to 9") << 1023.0 << 1023 << " 1023"
                                           << "3FFH" << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        QTest::newRow("26") << 26.0 << 26 << " 26"
                            << "1AH" << QList<int>{1, 3, 4};
        QTest::newRow("5") << 5.0 << 5 << " 5"
                           << "5H" << QList<int>{0, 2};
        QTest::newRow("zero") << 0.0 << 0 << " 0"
                              << "0H" << QList<int>{};
        // Negative numbers show their two's complement pattern in hex and bits, here FFFFH, while
        // the value and decimal text keep the sign.
        QTest::newRow("minus one") << -1.0 << -1 << "-1"
                                   << "FFFFH" << all;
        QTest::newRow("minus two") << -2.0 << -2 << "-2"
                                   << "FFFEH" << all.mid(1);
        QTest::newRow("lowest negative") << -32768.0 << -32768 << "-32768"
                                         << "8000H" << QList<int>{15};
        QTest::newRow("highest positive") << 32767.0 << 32767 << " 32767"
                                          << "7FFFH" << all.mid(0, 15);
        // Same pattern as -32768, yet the value stays 32768: the accepted range runs from -32768
        // to 65535, and the word keeps the number as it was given.
        QTest::newRow("bit 15 written unsigned") << 32768.0 << 32768 << " 32768"
                                                 << "8000H" << QList<int>{15};
        QTest::newRow("all bits written unsigned") << 65535.0 << 65535 << " 65535"
                                                   << "FFFFH" << all;
        // Rounding to the nearest whole number, halves to the even neighbour.
        QTest::newRow("2.5 to 2") << 2.5 << 2 << " 2"
                                  << "2H" << QList<int>{1};
        QTest::newRow("3.5 to 4") << 3.5 << 4 << " 4"
                                  << "4H" << QList<int>{2};
        QTest::newRow("0.5 to 0") << 0.5 << 0 << " 0"
                                  << "0H" << QList<int>{};
        // Rounding -0.5 in floating point gives a negative zero, which must not reach the text as
        // a minus sign.
        QTest::newRow("-0.5 to 0, no minus") << -0.5 << 0 << " 0"
                                             << "0H" << QList<int>{};
        QTest::newRow("-1.5 to -2") << -1.5 << -2 << "-2"
                                    << "FFFEH" << all.mid(1);
        QTest::newRow("2048.6 to 2049") << 2048.6 << 2049 << " 2049"
                                        << "801H" << QList<int>{0, 11};
        // The range applies after rounding: -32768.5 lies below the lowest value, but its even
        // neighbour -32768 still fits.
        QTest::newRow("-32768.5 to -32768") << -32768.5 << -32768 << "-32768"
                                            << "8000H" << QList<int>{15};
        QTest::newRow("65534.5 to 65534") << 65534.5 << 65534 << " 65534"
                                          << "FFFEH" << all.mid(1);
    }
    void statusWordTexts()
    {
        QFETCH(double, number);
        QFETCH(int, value);
        QFETCH(QString, decimal);
        QFETCH(QString, hex);
        QFETCH(QList<int>, bits);

        const auto word = StatusWord::fromNumber(number);
        // QVERIFY leaves the function on failure, so the dereferences below are reached only when
        // there is a word.
        QVERIFY(word.has_value());
        QCOMPARE(word->value(), value);
        QCOMPARE(word->decimalText(), decimal);
        QCOMPARE(word->hexText(), hex);
        QCOMPARE(setBits(*word), bits);
    }

    // A number that no 16-bit word can hold is refused, never cut down to 16 bits.
    void statusWordRefusesNumbersOutsideSixteenBits_data()
    {
        QTest::addColumn<double>("number");
        QTest::newRow("65536, bits of 0") << 65536.0;
        // The counterpart of 65534.5 above: the even neighbour of 65535.5 is 65536, one past the
        // range.
        QTest::newRow("65535.5 rounds to 65536") << 65535.5;
        // 67585 is 65536 + 2049, so cutting it to 16 bits would pass it off as the valid word
        // 2049.
        QTest::newRow("67585, bits of 2049") << 67585.0;
        QTest::newRow("-32769") << -32769.0;
        QTest::newRow("twelve digits") << 123456789012.0;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
        // NaN compares false with every bound, so a check that only asks whether the number is too
        // low or too high would let it through.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
    }
    void statusWordRefusesNumbersOutsideSixteenBits()
    {
        QFETCH(double, number);
        QVERIFY(!StatusWord::fromNumber(number).has_value());
    }

    void statusWordBitsOutsideTheWordAreClear()
    {
        // With -1 all sixteen bits are set, and as a wider int its sign would fill bit 16 as well,
        // so a clear answer there has to come from a limit on the bit index.
        const auto word = StatusWord::fromNumber(-1);
        QVERIFY(word.has_value());
        QVERIFY(!word->isSet(16));
        QVERIFY(!word->isSet(-1));
    }

    void pcClockTexts_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        // Day 7 and month 3 differ, so a swapped date order would show.
        QTest::newRow("morning, zero-padded") << QDateTime(QDate(2009, 3, 7), QTime(9, 5, 3)) << "07/03/2009"
                                              << "09:05:03";
        QTest::newRow("just after midnight") << QDateTime(QDate(2010, 1, 1), QTime(0, 0, 1)) << "01/01/2010"
                                             << "00:00:01";
        QTest::newRow("afternoon, 24-hour") << QDateTime(QDate(2024, 11, 30), QTime(13, 7, 9)) << "30/11/2024"
                                            << "13:07:09";
        QTest::newRow("last second of a year") << QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59)) << "31/12/2099"
                                               << "23:59:59";
        QTest::newRow("year below 1000 padded") << QDateTime(QDate(999, 2, 28), QTime(12, 0, 0)) << "28/02/0999"
                                                << "12:00:00";
    }
    void pcClockTexts()
    {
        QFETCH(QDateTime, moment);
        QFETCH(QString, date);
        QFETCH(QString, time);
        // Regional settings with another date order and a 12-hour clock must not change the texts.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const ClockTexts texts = ClockTexts::fromPcClock(moment);
        // Restored before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the US locale set for later tests.
        QLocale::setDefault(previous);
        QCOMPARE(texts.date, date);
        QCOMPARE(texts.time, time);
    }

    void pcClockNowIsTheCurrentTime()
    {
        const QDateTime before = QDateTime::currentDateTime();
        const ClockTexts now = ClockTexts::fromPcClockNow();
        const QDateTime after = QDateTime::currentDateTime();
        // The second may change between the readings, so the text may match the moment before or
        // the one after. Date and time are checked separately, which also covers a run across
        // midnight.
        const QStringList allowed = {ClockTexts::fromPcClock(before).time, ClockTexts::fromPcClock(after).time};
        QVERIFY2(allowed.contains(now.time), qPrintable(now.time));
        QVERIFY(now.date == ClockTexts::fromPcClock(before).date || now.date == ClockTexts::fromPcClock(after).date);
    }

    void setClockCommand_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("command");
        QTest::newRow("usual form") << "07/03/2009"
                                    << "09:05:03" << true << "T 07/03/2009 09:05:03";
        // Blanks count as content: T, the separator, two blanks of date, another separator and one
        // blank of time make five blanks after the T.
        QTest::newRow("blanks are sent") << "  "
                                         << " " << true << "T     ";
        QTest::newRow("any form, untrimmed") << " 7-3-09"
                                             << "9.5 " << true << "T  7-3-09 9.5 ";
        // An empty part makes the clock incomplete, but the command text is still built with both
        // separators, hence two blanks after the T.
        QTest::newRow("no date") << ""
                                 << "09:05:03" << false << "T  09:05:03";
        QTest::newRow("no time") << "07/03/2009"
                                 << "" << false << "T 07/03/2009 ";
    }
    void setClockCommand()
    {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(bool, complete);
        QFETCH(QString, command);
        // Filled by position, date first; both are strings, so the compiler would not notice a
        // swap.
        const ClockTexts clock{date, time};
        QCOMPARE(clock.isComplete(), complete);
        QCOMPARE(clock.setCommand(), command);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstDeviceCore)
#include "tst_device_core.moc"
