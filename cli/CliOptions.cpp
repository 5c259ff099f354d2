/*
 * Turns the program's command line into a CliOptions, checking each value before any command runs.
 * The small readers at the top accept one strict spelling of a number or word and give nothing for
 * the rest; parseCliOptions turns that nothing into an error message. It handles only what stands
 * before the command, and hands the command's name and its arguments on unread. The first mistake
 * found ends the parsing.
 */
#include "cli/CliOptions.h"

#include "link/line/LineSettings.h"

#include <QCommandLineParser>
#include <QRegularExpression>

// Digits are checked one by one because toInt alone would also take a sign or surrounding blanks:
// "+5" and "-5" give nothing, "007" gives 7. A number too large for an int, such as 2147483648,
// passes the digit check and is refused by ok.
std::optional<int> decimalNumber(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<double> secondsNumber(const QString &text)
{
    // Needs a digit on both sides of the point: "5" and "2.5" pass; ".5", "5.", "-1" and "1e3" do
    // not. Zero passes, so a caller that needs more than zero has to check that itself.
    static const QRegularExpression seconds(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,3})?$"));
    if (!seconds.match(text).hasMatch())
        return std::nullopt;
    return text.toDouble();
}

namespace {

// A positive whole number that fits an int.
std::optional<int> positiveNumber(const QString &text)
{
    const std::optional<int> value = decimalNumber(text);
    return value && *value > 0 ? value : std::nullopt;
}

// The words of --flow are those of the ports file.
std::optional<qint16> flowCode(const QString &text)
{
    const std::optional<LineSettings::Flow> flow = LineSettings::flowFromWord(text);
    return flow ? std::optional<qint16>(qint16(*flow)) : std::nullopt;
}

// A rate a logger speaks, written as the device writes it (no sign, no leading zero).
bool isDeviceRateText(const QString &text)
{
    bool ok = false;
    const int rate = text.toInt(&ok);
    // Writing the number back and comparing it catches other spellings of a good rate: "09600"
    // reads as 9600, is written back as "9600", and so is refused.
    return ok && QString::number(rate) == text && LineSettings::isDeviceRate(rate);
}

// Taken from the table of rates, so the error message needs no list of its own to keep up to date.
QString deviceRatesText()
{
    QStringList rates;
    for (const qint32 rate : LineSettings::DeviceRates)
        rates << QString::number(rate);
    return rates.join(QStringLiteral(", "));
}

} // namespace

// On false, error holds the message and options may be partly filled, so it must not be used.
// Ports are appended, so options should come in with none. The first of arguments is the program's
// name, which the parser skips. parse() is used because it reports a mistake to the caller, where
// process() would end the program.
bool parseCliOptions(const QStringList &arguments, CliOptions &options, QString &error)
{
    QCommandLineParser parser;
    // Everything after the command belongs to it: "set prefix -x" must not read -x as an option.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // "-json" is one long option here, not the letters j, s, o and n run together.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption port(QStringList{QStringLiteral("port"), QStringLiteral("p")}, QString(),
                                  QStringLiteral("P"));
    const QCommandLineOption baud(QStringList{QStringLiteral("baud"), QStringLiteral("b")}, QString(),
                                  QStringLiteral("B"));
    const QCommandLineOption parity(QStringLiteral("parity"), QString(), QStringLiteral("N|E|O"));
    const QCommandLineOption stop(QStringLiteral("stop"), QString(), QStringLiteral("1|2"));
    const QCommandLineOption flow(QStringLiteral("flow"), QString(), QStringLiteral("none|xonxoff|rtscts"));
    const QCommandLineOption log(QStringLiteral("log"));
    const QCommandLineOption logFile(QStringLiteral("log-file"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption logFormat(QStringLiteral("log-format"), QString(), QStringLiteral("text|jsonl"));
    const QCommandLineOption json(QStringList{QStringLiteral("json"), QStringLiteral("j")});
    const QCommandLineOption jsonLines(QStringLiteral("jsonl"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QString(), QStringLiteral("MS"));
    const QCommandLineOption wait(QStringLiteral("wait"), QString(), QStringLiteral("SECONDS"));
    const QCommandLineOption connectTimeout(QStringLiteral("connect-timeout"), QString(), QStringLiteral("SECONDS"));
    const QCommandLineOption ca(QStringLiteral("ca"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption cert(QStringLiteral("cert"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption key(QStringLiteral("key"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")});
    const QCommandLineOption version(QStringList{QStringLiteral("version"), QStringLiteral("V")});
    // Serves twice: the parser learns the options from it, and the search for repeated options
    // below looks their names up in it. A new option has to be added here to be known at all.
    const QList<QCommandLineOption> all{port,    baud,      parity, stop,      flow,    log,
                                        logFile, logFormat, json,   jsonLines, timeout, connectTimeout,
                                        ca,      cert,      key,    wait,      help,    version};
    parser.addOptions(all);

    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    // An option given twice, in its long or its short form, is a typing mistake more often than an
    // intention; ports are the exception.
    QStringList given;
    // optionNames() gives the names as they were typed, repeats included. Each is replaced by its
    // option's first name, so "-b 9600 --baud 19200" counts as "baud" twice and is refused.
    for (const QString &name : parser.optionNames()) {
        for (const QCommandLineOption &option : all) {
            if (option.names().contains(name))
                given.append(option.names().first());
        }
    }
    for (const QString &name : given) {
        if (name != QLatin1String("port") && given.count(name) > 1) {
            error = QStringLiteral("option --%1 is given more than once").arg(name);
            return false;
        }
    }
    if (parser.isSet(json) && parser.isSet(jsonLines)) {
        error = QStringLiteral("--json and --jsonl exclude each other");
        return false;
    }

    options.log = parser.isSet(log);
    options.jsonLines = parser.isSet(jsonLines);
    // jsonLines implies json, so code that asks only for json covers both; jsonLines tells the two
    // apart.
    options.json = parser.isSet(json) || options.jsonLines;
    options.help = parser.isSet(help);
    options.version = parser.isSet(version);

    for (const QString &value : parser.values(port)) {
        // Repeated options and comma lists can be mixed: "--port 5,6 --port COM7" gives 5, 6 and
        // COM7, in that order. A stray comma, as in "5,,6" or "5,", leaves an empty piece and is
        // refused. The same port given twice is not noticed here; check looks for that itself.
        for (const QString &one : value.split(QLatin1Char(','))) {
            if (one.isEmpty()) {
                error = QStringLiteral("--port needs a Com number (COM5, 5) or a device path");
                return false;
            }
            options.ports.append(one);
        }
    }
    if (parser.isSet(logFile)) {
        options.logFile = parser.value(logFile);
        if (options.logFile->isEmpty()) {
            error = QStringLiteral("--log-file needs a file name");
            return false;
        }
    }
    if (parser.isSet(logFormat)) {
        const QString format = parser.value(logFormat);
        if (format != QLatin1String("text") && format != QLatin1String("jsonl")) {
            error = QStringLiteral("--log-format takes text or jsonl, not \"%1\"").arg(format);
            return false;
        }
        // Tested after --log-file has been read above, since it relies on options.logFile being
        // set by then.
        if (!options.logFile) {
            error = QStringLiteral("--log-format says how --log-file is written; give --log-file too");
            return false;
        }
        options.jsonLinesLog = format == QLatin1String("jsonl");
    }
    // "auto" leaves options.baud unset and sets only the flag. Whether the command can work with
    // it is not decided here.
    if (parser.isSet(baud) && parser.value(baud) == QLatin1String("auto")) {
        options.autoBaud = true;
    } else if (parser.isSet(baud)) {
        options.baud = parser.value(baud);
        // Two checks for two messages: "fast" or "0" is no usable number, while "09600" is one and
        // is stopped by the next check, which names the rates to choose from.
        if (!positiveNumber(*options.baud)) {
            error = QStringLiteral("--baud needs a baud rate in decimal digits, not \"%1\"").arg(*options.baud);
            return false;
        }
        if (!isDeviceRateText(*options.baud)) {
            error = QStringLiteral("--baud takes %1 (or auto with scan), not %2").arg(deviceRatesText(), *options.baud);
            return false;
        }
    }
    if (parser.isSet(parity)) {
        // Lower case is accepted and stored as upper case; the error message quotes the text as
        // typed.
        options.parity = parser.value(parity).toUpper();
        if (*options.parity != QLatin1String("N") && *options.parity != QLatin1String("E")
            && *options.parity != QLatin1String("O")) {
            error = QStringLiteral("--parity takes N, E or O, not \"%1\"").arg(parser.value(parity));
            return false;
        }
    }
    if (parser.isSet(stop)) {
        options.stop = parser.value(stop);
        if (*options.stop != QLatin1String("1") && *options.stop != QLatin1String("2")) {
            error = QStringLiteral("--stop takes 1 or 2, not \"%1\"").arg(*options.stop);
            return false;
        }
    }
    if (parser.isSet(flow)) {
        options.flow = flowCode(parser.value(flow));
        if (!options.flow) {
            error = QStringLiteral("--flow takes none, xonxoff or rtscts, not \"%1\"").arg(parser.value(flow));
            return false;
        }
    }
    if (parser.isSet(timeout)) {
        const std::optional<int> ms = positiveNumber(parser.value(timeout));
        if (!ms) {
            error = QStringLiteral("--timeout needs a number of milliseconds above 0, not \"%1\"")
                        .arg(parser.value(timeout));
            return false;
        }
        options.timeoutMs = *ms;
        // Records that the value was typed, which timeoutMs alone cannot show when it equals the
        // default.
        options.timeoutGiven = true;
    }

    if (parser.isSet(connectTimeout)) {
        const std::optional<double> seconds = secondsNumber(parser.value(connectTimeout));
        if (!seconds || *seconds <= 0 || *seconds > 600) {
            error = QStringLiteral("--connect-timeout needs a number of seconds above 0 and at most 600, not \"%1\"")
                        .arg(parser.value(connectTimeout));
            return false;
        }
        // Stored in milliseconds: 2.5 becomes 2500, and the upper limit of 600 becomes 600000,
        // well within an int. The cast cuts off any fraction, so qMax keeps a tiny value from
        // ending up as 0.
        options.connectTimeoutMs = qMax(1, int(*seconds * 1000));
    }
    // Each option is paired with the field it fills, so the three file options share one check. A
    // field whose option is absent stays unset, which the test of certificate and key below
    // depends on.
    for (const auto &[option, target] :
         {std::pair{&ca, &options.caFile}, std::pair{&cert, &options.certFile}, std::pair{&key, &options.keyFile}}) {
        if (!parser.isSet(*option))
            continue;
        *target = parser.value(*option);
        if (target->value().isEmpty()) {
            error = QStringLiteral("--%1 needs a file name").arg(option->names().first());
            return false;
        }
    }
    // True when exactly one of the two is given; --ca may stand alone.
    if (options.certFile.has_value() != options.keyFile.has_value()) {
        error = QStringLiteral("--cert and --key go together: a client certificate needs its key");
        return false;
    }

    if (parser.isSet(wait)) {
        // Whole seconds only, so "2.5" is refused, but unlike --timeout a 0 is accepted.
        const std::optional<int> seconds = decimalNumber(parser.value(wait));
        if (!seconds) {
            error = QStringLiteral("--wait needs a number of seconds, not \"%1\"").arg(parser.value(wait));
            return false;
        }
        options.waitSeconds = *seconds;
    }

    QStringList positional = parser.positionalArguments();
    // For "--json check --utc" the command is "check" and the arguments hold "--utc", which check
    // parses itself. Without any command the parse still succeeds, as with --help alone, and
    // options.command is left as it came in.
    if (!positional.isEmpty())
        options.command = positional.takeFirst();
    options.arguments = positional;
    return true;
}
