/*
 * Turns the command line into a SimOptions and builds the help text, both from one shared set of
 * option objects. parseSimOptions() registers them through addOptions(), lets the parser split the
 * arguments, then reads the values, using readVersion() and readNumber() where a value has a form
 * or range to keep. Values gather in a local result that reaches the caller only when the checks
 * have passed; the first failure ends the parse with a message in *error. simHelpText() puts the
 * same options on a parser of its own and only formats them.
 */
#include "sim/SimOptions.h"

#include "sim/SimDevice.h"

#include <QCommandLineParser>

#include <limits>

namespace {

// These objects serve both to register an option and to look it up later. One with a value name,
// such as PATH, takes a value; one without is a plain switch. None carries a default value, so
// value() gives an empty string for an option left out.
const QCommandLineOption
    LinkOption(QStringLiteral("link"),
               QStringLiteral("Also make PATH a symbolic link to the terminal (an existing link there is replaced; "
                              "any other file is left alone and the start refused). The link is removed at exit."),
               QStringLiteral("PATH"));
const QCommandLineOption
    StateOption(QStringLiteral("state"),
                QStringLiteral("Keep the fourteen parameters in FILE across runs: read at start (a missing file means "
                               "the defaults), rewritten after every accepted write."),
                QStringLiteral("FILE"));
const QCommandLineOption LogOption(
    QStringLiteral("log"),
    QStringLiteral("Print every command received and every reply sent to standard error, and the PC's line "
                   "settings whenever a command arrives with settings unlike the last ones printed. A "
                   "pseudo-terminal forces 8 data bits and no parity: odd parity shows, even parity looks like "
                   "none."));
// The text quotes the SimDevice constant that parseSimOptions() also starts from, so the help and
// the default change together.
const QCommandLineOption HardwareOption(QStringLiteral("hardware"),
                                        QStringLiteral("Hardware version answered by \"v\" (no blanks). Default: %1.")
                                            .arg(QLatin1String(SimDevice::DefaultHardwareVersion)),
                                        QStringLiteral("TEXT"));
const QCommandLineOption FirmwareOption(QStringLiteral("firmware"),
                                        QStringLiteral("Firmware version answered by \"v\" (no blanks). Default: %1.")
                                            .arg(QLatin1String(SimDevice::DefaultFirmwareVersion)),
                                        QStringLiteral("TEXT"));
const QCommandLineOption
    GeneralStatusOption(QStringLiteral("general-status"),
                        QStringLiteral("General status word at start, 0 to 65535. Default: %1 (memory card inserted).")
                            .arg(SimDevice::DefaultGeneralStatus),
                        QStringLiteral("N"));
const QCommandLineOption DiskStatusOption(QStringLiteral("disk-status"),
                                          QStringLiteral("Disk status word at start, 0 to 65535. Default: 0."),
                                          QStringLiteral("N"));
const QCommandLineOption ClockOffsetOption(
    QStringLiteral("clock-offset"),
    QStringLiteral("Start the board's clock SECONDS ahead of the PC's local time (behind when negative), as a "
                   "board whose clock has drifted. Default: 0."),
    QStringLiteral("SECONDS"));
const QCommandLineOption
    DelayOption(QStringLiteral("delay"),
                QStringLiteral("Fault: wait MS milliseconds after a command's CR before the first byte sent for it."),
                QStringLiteral("MS"));
const QCommandLineOption GapOption(QStringLiteral("gap"),
                                   QStringLiteral("Fault: wait MS milliseconds between two bytes sent."),
                                   QStringLiteral("MS"));
// With --pace 9600 --gap 2, byteSpacing() adds 10 s / 9600 = 1,041,666 ns to 2,000,000 ns, so
// bytes start 3,041,666 ns apart.
const QCommandLineOption PaceOption(
    QStringLiteral("pace"),
    QStringLiteral("Send at the speed of a real line at BAUD: each byte takes 10 bit times (added to --gap)."),
    QStringLiteral("BAUD"));
const QCommandLineOption LineBaudOption(
    QStringLiteral("line-baud"),
    QStringLiteral("Listen at BAUD only, like a board set to that rate: whatever arrives while the PC's side "
                   "of the terminal is set to another rate is taken for noise and dropped."),
    QStringLiteral("BAUD"));
const QCommandLineOption
    SilentOption(QStringLiteral("silent"),
                 QStringLiteral("Fault: take commands in and never answer, like a board that is off or unplugged."));
const QCommandLineOption RefuseOption(
    QStringLiteral("refuse"),
    QStringLiteral("Fault: answer \"0 >\" to every command that begins with one of LETTERS (case matters), "
                   "without carrying it out or touching the status."),
    QStringLiteral("LETTERS"));
const QCommandLineOption LoseReplyOption(
    QStringLiteral("lose-reply"),
    QStringLiteral("Fault: carry out every command that begins with one of LETTERS (case matters) and send "
                   "nothing back, as if its reply were lost on the line."),
    QStringLiteral("LETTERS"));
const QCommandLineOption ClockKeepsItsTimeOption(
    QStringLiteral("clock-keeps-time"),
    QStringLiteral("Fault: answer \"1 >\" to \"T\" and leave the clock as it was, like a clock chip that "
                   "does not take the time."));
// The cut comes last in shapeReply(), after the echo is in front: "z" answered "1 256 0 >" with
// --echo --cut 4 sends "z", CR, "1" and a blank. N may be 0, which sends nothing, so the field
// marks "off" with -1.
const QCommandLineOption
    CutOption(QStringLiteral("cut"),
              QStringLiteral("Fault: send at most N bytes for each command (echo included), then nothing."),
              QStringLiteral("N"));
// The mark is replaced before the echo is put in front, so with --echo the command comes back
// intact and the changed byte follows its CR.
const QCommandLineOption
    WrongFirstOption(QStringLiteral("wrong-first"),
                     QStringLiteral("Fault: send the character C instead of the result mark of every reply."),
                     QStringLiteral("C"));
// N counts the "1" and the blank too: 5 gives "1 ABC", and 1 gives "1" alone.
const QCommandLineOption NoPromptOption(
    QStringLiteral("no-prompt"),
    QStringLiteral("Fault: replace every reply by N bytes with no prompt: '1', a blank, then the letters "
                   "A to Z over and over. The command itself is carried out."),
    QStringLiteral("N"));
const QCommandLineOption CrLfOption(QStringLiteral("crlf"),
                                    QStringLiteral("Fault: send CR LF before the prompt of every reply."));
const QCommandLineOption EchoOption(QStringLiteral("echo"),
                                    QStringLiteral("Fault: send each command back, with its CR, before its reply."));

// Our own rather than the parser's help option, which would also offer --help-all, an option that
// this program does not answer.
const QCommandLineOption HelpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("Print this help."));
// Declared by hand, it has the long name only; the parser's own version option would take -v as
// well.
const QCommandLineOption VersionOption(QStringLiteral("version"), QStringLiteral("Print the program's version."));

// Shared by parsing and help, so both know the same options, and the help lists them in this
// order. A new option must be added here as well as read in parseSimOptions(): the parser refuses
// an option it was not given as unknown.
void addOptions(QCommandLineParser &parser)
{
    parser.addOption(HelpOption);
    parser.addOption(VersionOption);
    parser.addOptions({LinkOption,     StateOption,         LogOption,        HardwareOption,
                       FirmwareOption, GeneralStatusOption, DiskStatusOption, ClockOffsetOption,
                       DelayOption,    GapOption,           PaceOption,       LineBaudOption,
                       SilentOption,   RefuseOption,        LoseReplyOption,  ClockKeepsItsTimeOption,
                       CutOption,      WrongFirstOption,    NoPromptOption,   CrLfOption,
                       EchoOption});
}

// Reads a whole decimal number within [minimum, maximum] from an option's value.
bool readNumber(const QCommandLineParser &parser, const QCommandLineOption &option, qint64 minimum, qint64 maximum,
                qint64 *number, QString *error)
{
    const QString text = parser.value(option);
    bool ok = false;
    // An empty text, trailing letters or a number too large for 64 bits all clear ok and give 0.
    const qint64 value = text.toLongLong(&ok);
    // The test of ok is needed beside the range: "--disk-status abc" converts to 0, which lies
    // within 0 to 65535. In the message the typed text is filled in last, so that a "%1" in it is
    // not taken for a place marker.
    if (!ok || value < minimum || value > maximum) {
        *error = QStringLiteral("--%1 wants a whole number from %2 to %3, not \"%4\"")
                     .arg(option.names().first())
                     .arg(minimum)
                     .arg(maximum)
                     .arg(text);
        return false;
    }
    *number = value;
    return true;
}

// An option left out is a success that leaves *version alone, so the caller must have put the
// default there first.
bool readVersion(const QCommandLineParser &parser, const QCommandLineOption &option, QByteArray *version,
                 QString *error)
{
    if (!parser.isSet(option))
        return true;
    const QByteArray text = parser.value(option).toLocal8Bit();
    // The "v" reply parts its fields with blanks and ends at '>', so a version "2 07" would read
    // back as two fields. An empty text given explicitly is refused here too, as it does not count
    // as left out.
    if (!SimDevice::isValidVersionText(text)) {
        *error = QStringLiteral("--%1 wants 1 to 40 characters without blanks or '>'").arg(option.names().first());
        return false;
    }
    *version = text;
    return true;
}

} // namespace

// The first entry of arguments must be the program's name, which the parser skips. On false,
// *error holds the reason and *options is unchanged.
bool parseSimOptions(const QStringList &arguments, SimOptions *options, QString *error)
{
    QCommandLineParser parser;
    addOptions(parser);
    // parse() reports a bad command line to its caller, whereas process() would print the message
    // and end the program itself.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    // This also catches a value given to a plain switch: in "--silent yes" the "yes" is left over
    // as a positional argument.
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
        return false;
    }
    SimOptions result;
    // Help and version are only noted here. The checks below still run, so --help next to a bad
    // value is an error.
    result.help = parser.isSet(HelpOption);
    result.version = parser.isSet(VersionOption);
    result.linkPath = parser.value(LinkOption);
    result.statePath = parser.value(StateOption);
    result.log = parser.isSet(LogOption);
    result.hardwareVersion = SimDevice::DefaultHardwareVersion;
    result.firmwareVersion = SimDevice::DefaultFirmwareVersion;
    result.generalStatus = SimDevice::DefaultGeneralStatus;
    if (!readVersion(parser, HardwareOption, &result.hardwareVersion, error)
        || !readVersion(parser, FirmwareOption, &result.firmwareVersion, error))
        return false;
    // In result, --link "" looks the same as no --link at all, since both give an empty path. Only
    // isSet() tells them apart.
    if ((parser.isSet(LinkOption) && result.linkPath.isEmpty())
        || (parser.isSet(StateOption) && result.statePath.isEmpty())) {
        *error = QStringLiteral("--link and --state want a path");
        return false;
    }

    // This product, 86,400,000, fits an int. The one below, 3,162,240,000, does not, so its first
    // factor is made a qint64 before anything is multiplied.
    constexpr qint64 MaxMs = 24 * 60 * 60 * 1000; // one day: more is certainly a typing error
    // A hundred years either way keeps the board's clock on the calendar it can show (four-digit years).
    constexpr qint64 MaxClockOffsetSeconds = qint64(100) * 366 * 24 * 60 * 60;
    qint64 number = 0;
    FaultOptions &faults = result.faults;
    // Returns false only for a bad value, with *error already filled. An option left out returns
    // true and keeps its default, and apply runs only on a number within the range, so the
    // narrowing casts in the calls below lose nothing.
    const auto setIfGiven = [&](const QCommandLineOption &option, qint64 minimum, qint64 maximum, auto apply) {
        if (!parser.isSet(option))
            return true;
        if (!readNumber(parser, option, minimum, maximum, &number, error))
            return false;
        apply(number);
        return true;
    };
    // The chain stops at the first bad value, so its order decides which error is reported. The
    // ranges guard the casts and the "off" values: 70000 cast to quint16 would become 4464, so
    // 65535 is the limit for status words. --pace and --no-prompt start at 1 because byteSpacing()
    // and shapeReply() take 0 as off, while --cut may be 0.
    if (!setIfGiven(GeneralStatusOption, 0, 65535, [&](qint64 n) { result.generalStatus = quint16(n); })
        || !setIfGiven(DiskStatusOption, 0, 65535, [&](qint64 n) { result.diskStatus = quint16(n); })
        || !setIfGiven(ClockOffsetOption, -MaxClockOffsetSeconds, MaxClockOffsetSeconds,
                       [&](qint64 n) { result.clockOffsetSeconds = n; })
        || !setIfGiven(DelayOption, 0, MaxMs, [&](qint64 n) { faults.delayBeforeReply = std::chrono::milliseconds(n); })
        || !setIfGiven(GapOption, 0, MaxMs, [&](qint64 n) { faults.gapBetweenBytes = std::chrono::milliseconds(n); })
        || !setIfGiven(PaceOption, 1, 10'000'000, [&](qint64 n) { faults.paceBaud = int(n); })
        || !setIfGiven(LineBaudOption, 1, 10'000'000, [&](qint64 n) { faults.lineBaud = int(n); })
        || !setIfGiven(CutOption, 0, std::numeric_limits<int>::max(), [&](qint64 n) { faults.cutAfterBytes = int(n); })
        || !setIfGiven(NoPromptOption, 1, 1'000'000, [&](qint64 n) { faults.noPromptBytes = int(n); }))
        return false;

    faults.silent = parser.isSet(SilentOption);
    // Left out, this and the next option give empty lists, which match no command.
    faults.refusedLetters = parser.value(RefuseOption).toLatin1();
    faults.lostReplyLetters = parser.value(LoseReplyOption).toLatin1();
    faults.clockKeepsItsTime = parser.isSet(ClockKeepsItsTimeOption);
    faults.lineEndBeforePrompt = parser.isSet(CrLfOption);
    faults.echo = parser.isSet(EchoOption);
    if (parser.isSet(WrongFirstOption)) {
        const QByteArray mark = parser.value(WrongFirstOption).toLatin1();
        // A "1" would leave an accepted reply as it was, so it is refused; "0" is allowed and
        // makes an accepted reply look refused. The size test keeps out an empty value, which has
        // no byte to take below.
        if (mark.size() != 1 || mark == "1") {
            *error = QStringLiteral("--wrong-first wants one character other than 1");
            return false;
        }
        faults.wrongFirstByte = mark[0];
    }
    *options = result;
    return true;
}

// This parser never parses anything; it only lays out the description and the option list.
QString simHelpText()
{
    QCommandLineParser parser;
    // The raw string shows backslashes and line breaks as typed, and the sequence )" would end it
    // early. Its tables, defaults and example replies are written by hand, so a change to the
    // rules in DeviceParameters or SimDevice, or to the order of steps in shapeReply(), must be
    // repeated here.
    parser.setApplicationDescription(
        QStringLiteral(R"(A simulated KORVA data logger (VEM 02 board) on a pseudo-terminal.

It opens a pseudo-terminal in raw mode, prints the path of its PC side alone on
the first line of standard output, and answers the board's commands there until
it gets SIGINT or SIGTERM. Point a program's serial port at that path (or at
the --link PATH), for example KORVA_COM1=/tmp/korva-com1 for Com1.

Commands: the bytes up to CR (LF is ignored anywhere). A command of more than
100 bytes, its CR included, is refused when its CR arrives and sets general
status bit 0. A write's value is everything after its first blank, blanks
included.

Replies: an accepted read is "1 ", each field followed by one blank, then ">"
(e.g. "1 19200 >"); an accepted write, "Z" or "T" is "1 >"; a refused command
is "0 >".

  read/write   parameter      accepted values                   default
  c    C       line           R (asynchronous line),
                              I (I2C bus)                       R
  r    R       baud           300 600 1200 2400 4800 9600
                              19200 38400 57600 115200          19200
  p    P       parity         N, E or O                         N
  s    S       stop bits      1 or 2                            1
  h    H       handshake      N, H (RTS/CTS), S (XON/XOFF),
                              R (repeated XON/XOFF)             N
  a    A       slave address  decimal 0 to 127                  1
  o    O       time-out       decimal 1 to 65535 (x 20 ms)      50
  f    F       data file      1 to 97 characters                \KORVA\DATA.TXT
  d    D       file duration  N, H, D, M or Y                   D
  i    I       insert action  N, V (verify and format), F       N
  g    G       group time     decimal 1 to 65535 (x 20 ms)      50
  l    L       file label     0 to 97 characters                KORVA
  b    B       group prefix   0 to 97 characters                \d\b\h\b
  e    E       group suffix   0 to 97 characters                \r\n

  Codes are single upper-case letters. Decimals are digits only (no sign or
  blank); they are kept as numbers, so "A 007" reads back as 7. No value may
  hold '>', which would end the reply of its read early. A read answers the
  stored value (an empty one gives an empty field).

  z    the general and disk status words in decimal: "1 256 0 >"
  Z    clears the error bits: keeps general bits 8, 9, 10 (memory card
       inserted, card write-protected, configuration mode), clears the rest
       and the whole disk status word
  t    the board's clock: "1 dd/mm/yyyy hh:mm:ss >"
  T dd/mm/yyyy hh:mm:ss
       sets the clock (the PC's local time plus an offset; not kept across
       runs); a date or time that does not exist, or another form, is refused
  v    the hardware and firmware versions: "1 VEM02-B 2.07 >"

Refusals: a write whose value is not accepted keeps the old value and sets
general status bit 7 (command parameters error), as does any argument after a
read letter, "z", "Z", "t" or "v", and a write letter with no blank after it.
An unknown command letter, or an empty command (CR alone), sets bit 6 (command
not recognised).

Faults combine: the reply is replaced (--no-prompt), its first byte changed
(--wrong-first), CR LF put before its prompt (--crlf), the echo put in front
(--echo), the whole cut (--cut); then every byte is sent after --delay, --gap
and --pace. Commands that arrive while a reply is going out are answered after
it, in order.

Programs: nothing a program sends or is sent is dropped when another program
opens or closes the terminal. Once no program has it open, the board still
carries out every command that reached it, and its replies go nowhere, as on a
port that nobody has open; a command cut short by a program that has gone is
dropped when the next program opens the terminal. An exclusive claim
(TIOCEXCL) that a crashed program left is given back then too.)"));
    addOptions(parser);
    return parser.helpText();
}
