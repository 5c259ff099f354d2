/*
 * Keeps the tool's table of commands and answers questions about it: which entry belongs to a
 * typed name, and what help to print. An entry ties a name to its help texts, to the function that
 * runs it and to traits saying how it treats ports and files. The general help walks the whole
 * table, while a single command's help is put together from the one entry handed in, with the
 * parameter list added on request. That list is built from the parameter definitions, so its
 * values follow them. The table is constant and the texts are built anew on each call, so the
 * functions need no order between them.
 */
#include "cli/Commands.h"

#include "config/ConfigParameters.h"
#include "core/Settings.h"

#include <array>

namespace {

// The size must match the number of entries: one too many does not compile, while a missing one
// leaves a last entry of null pointers, and usageLine reads through its synopsis. Names must be
// unique, since the first match wins, and the general help lists them in this order. A command
// without arguments has an empty synopsis, not a null one. Summaries begin in lower case and have
// no full stop; commandHelp adds both. Details carry their own line breaks and end with one.
// Traits left out keep their defaults, and portFileArgument counts from 0: put's FILE is 1, diff's
// is 0.
const std::array<CliCommand, 17> Commands{{
    {"versions",
     "",
     "print the hardware and firmware versions",
     "Sends \"v\" and prints two lines, hardware<TAB>version and firmware<TAB>version, as the device\n"
     "sends them.\n",
     runVersions,
     {.ports = PortUse::EachPort}},
    {"status",
     "",
     "print both status words and the names of the bits that are set",
     "Sends \"z\" and prints the general and the disk status word, each in decimal and in hexadecimal\n"
     "(\"general status<TAB>2049<TAB>801H\"), each followed by one line for every defined bit that is set:\n"
     "<TAB>bit 11<TAB>Communication timeout elapsed error.\n"
     "A field that cannot be a 16-bit word is reported as a device failure.\n",
     runStatus,
     {.ports = PortUse::EachPort}},
    {"clear-errors",
     "",
     "ask the device to clear its error bits",
     "Sends \"Z\". Prints nothing; read the status again to see what is left.\n",
     runClearErrors,
     {.ports = PortUse::EachPort}},
    {"clock",
     "[set DATE TIME | sync [--if-off S] [--utc]]",
     "read or set the device clock",
     "clock             sends \"t\" and prints date<TAB>dd/mm/yyyy and time<TAB>hh:mm:ss as the device\n"
     "                  sends them.\n"
     "clock set D T     sends \"T D T\" with both texts as typed; the device decides whether it accepts\n"
     "                  them (its form is dd/mm/yyyy hh:mm:ss, 24-hour clock).\n"
     "clock sync        sets the device to the PC's local time, written as the clock window writes it\n"
     "                  (07/03/2009 09:05:03), and prints the date and time sent.\n"
     "  --if-off S      reads the clock first and sets it only when it is more than S seconds off the\n"
     "                  PC's; prints the offset before and after (device minus PC, in seconds, taken\n"
     "                  at the middle of the round trip). Status 1 when the clock stays off by more.\n"
     "                  With --json: offset_before_seconds, set (whether the clock was set),\n"
     "                  offset_after_seconds, and date and time only when it was set.\n"
     "  --utc           the device keeps UTC rather than the PC's local time.\n"
     "After every setting the clock is read back: a device that takes the time but does not show it,\n"
     "moved on by the seconds since (2 s allowed), fails the run with status 1.\n",
     runClock,
     {.ports = PortUse::EachPort}},
    {"get",
     "comm|saving|all",
     "read parameters from the device",
     "Reads the seven parameters of a section (both with all, communication first), in the order of the\n"
     "windows, and prints one line name<TAB>value for each, the value as the device sends it. Stops\n"
     "with status 1 at the first read that the device refuses or does not answer, and at a reply that\n"
     "cannot be believed: one without its prompt, with more than its value (a value with a blank), with\n"
     "bytes after it, or with a value its parameter cannot hold (a number out of its range, too).\n",
     runGet,
     {.ports = PortUse::EachPort, .helpListsParameters = true, .helpListsSections = true}},
    {"set",
     "NAME VALUE",
     "write one parameter",
     "Sends the write command of one parameter with VALUE as typed, backslashes included. The value is\n"
     "checked first: a code must be one of its list, a required value must not be empty, a number must\n"
     "be a whole number of its range written without sign or leading zeros, and no value may exceed 96\n"
     "characters (the longest whose read reply fits in 100 bytes) or hold blanks (a read reply would cut\n"
     "the value there; the device's \\b stands for a blank), control characters, '>' or characters\n"
     "outside Windows-1252. Nothing is sent otherwise. The device's reply must be \"1 >\" alone.\n",
     runSet,
     {.ports = PortUse::EachPort, .helpListsParameters = true}},
    {"put",
     "comm|saving|all FILE",
     "write sections of a configuration file into the device",
     "Writes the section(s) from the file (FILE.CNF, or the text form: see show) into the device,\n"
     "communication first, each in the windows' order. Every value is checked before the first command\n"
     "goes out, as set checks it: a section the file does not hold, a missing required value, an\n"
     "unknown code, a number out of range or a text that cannot be sent writes nothing and ends with\n"
     "status 3. Stops at the first command that the device refuses, and names the refused parameter and\n"
     "the ones written before it.\n",
     runPut,
     {.ports = PortUse::EachPort, .portFileArgument = 1, .helpListsSections = true}},
    {"save",
     "comm|saving|all FILE.CNF",
     "read the device and store sections in a configuration file",
     "Reads the section(s) from the device and stores them in the file, which is created when missing.\n"
     "The bytes of the other section of an existing file are kept. The file is changed only after\n"
     "every value has been read, each from a reply that can be believed (see get). A value too long for\n"
     "its record (8 bytes in comm) is left out, the record keeping its earlier bytes, and reported with\n"
     "status 3; the message lists the values saved and those not saved.\n",
     runSave,
     {.ports = PortUse::EachPort, .portFileArgument = 1, .writesFile = true, .helpListsSections = true}},
    {"show",
     "[--format text|ini] FILE",
     "print a configuration file, without a device",
     "Prints the two sections of the file (FILE.CNF, or the text form) as name<TAB>value lines. A\n"
     "section that the file does not hold shows as one line \"# no saving section in this file\" (or\n"
     "communication).\n"
     "With --format ini, prints the text form, which apply, put, diff and show read back: UTF-8, a header\n"
     "[communication] or [saving] before each section's seven lines \"name = value\". The value is every\n"
     "character after the first '=', without the blanks around it: no quotes and no escapes, since no\n"
     "value holds a blank, a control character or '>'; backslashes, '=', '#', ';' and quotes are the\n"
     "value's own, and \"label =\" is an empty label. Lines whose first character other than a blank is\n"
     "'#' or ';' are comments; blank lines are ignored. A section given lists all seven parameters, once\n"
     "each. Any other line, a parameter under the other section's header, a value its parameter does not\n"
     "take, or a file that is not UTF-8 is refused with its line number and status 3. A file whose name\n"
     "ends in .CNF (any case) is a record file; any other is read as the text form. A file of either\n"
     "form larger than 64 KB is refused unread.\n",
     runShow,
     {.ports = PortUse::One, .talksToDevice = false}},
    {"diff",
     "FILE [FILE2] [comm|saving|all]",
     "compare the device, or a second file, with a configuration file",
     "Reads the section(s) from the device (all by default) and prints one line for each parameter\n"
     "whose value differs from the file's: name<TAB>device \"value\"<TAB>file \"value\". Exit status 1\n"
     "when anything differs, 0 when nothing does. With all, a section that the file does not hold is\n"
     "not compared, and a note on standard error says so.\n"
     "diff FILE FILE2 compares two configuration files, each a record file (*.CNF) or the text form,\n"
     "without a device: name<TAB>first \"value\"<TAB>second \"value\" for each parameter that differs,\n"
     "the same exit statuses, and only the sections that both files hold (a note names the file that\n"
     "lacks one). A second argument that is not comm, saving or all is the second file. --json prints\n"
     "files, compared, skipped and differences (name, first, second). A file that cannot be read, or a\n"
     "text form with a line in error, is refused with its line number and status 3.\n",
     runDiff,
     {.ports = PortUse::EachPort, .portFileArgument = 0, .helpListsSections = true}},
    {"apply",
     "[--check] [--backup DIR] [--set NAME=VALUE]... FILE [comm|saving|all]",
     "make the device hold a configuration file's values, writing only those that differ",
     "Reads the section(s) from the device (all by default; with all, a section that FILE does not hold\n"
     "is left alone, and a note says so), writes only the parameters whose value differs from FILE's,\n"
     "in the windows' order, then reads the sections again and compares every value. Prints one line\n"
     "name<TAB>\"before\" -> \"after\" for each parameter that differs, then \"changed N of M\n"
     "parameters\", or \"unchanged (M parameters)\" when nothing differs and nothing is written. FILE is\n"
     "a .CNF or the text form (see show). Every value is checked before the first command goes out, as\n"
     "put checks it.\n"
     "--check               reads only, and prints what would change (\"would change N of M parameters\").\n"
     "--backup DIR          before the first write, stores the device's values of the sections applied\n"
     "                      in a new file DIR/HOST-PORT-yyyymmddThhmmssZ.CNF (UTC; -2, -3... before\n"
     "                      .CNF when the name is taken; the folder is made when missing): put\n"
     "                      restores them. No backup is made when nothing is written.\n"
     "--set NAME=VALUE      this device's own value for a parameter of FILE (a label, a data file, a\n"
     "                      slave address), checked as set checks it; once per parameter.\n"
     "With --json: \"changed\" (with --check: whether anything would change), \"changes\" (name,\n"
     "section, before, after of each parameter that differs), \"before\" and \"after\" (every value,\n"
     "by section, as show gives them), \"backup\" (the file's path, or null), and \"written\" once\n"
     "writing has begun. Exit status as put's: 0 when the device holds FILE's values (with --check: when\n"
     "the device could be read), 1 when it refused a write or reads back another value.\n",
     runApply,
     {.ports = PortUse::EachPort, .helpListsParameters = true, .helpListsSections = true}},
    {"send",
     "TEXT",
     "send one raw command and print the reply",
     "Sends TEXT (at most 99 characters) and a CR, and prints the reply as it came, the prompt included,\n"
     "as the traffic log writes it: CR and LF as <CR> and <LF>, other control characters as \\xNN.\n"
     "The value of a parameter's write (\"L LABEL\") must be one that a read can give back, as for set.\n"
     "A reply that does not begin with 1 is printed too, and the exit status is 1.\n",
     runSend,
     {.ports = PortUse::One}},
    {"scan",
     "",
     "find the devices on the ports of this PC",
     "Sends \"v\" to Com 1 to 16 and to every port given with --port, all at the same time, and prints one\n"
     "line for each port that exists: port<TAB>path<TAB>hardware H<TAB>firmware F<TAB>settings for a device\n"
     "that answered, else what happened (no answer, a bad reply, or why the port cannot be opened).\n"
     "A port given with --port that does not exist is listed as \"no such device\".\n"
     "With --baud auto every baud rate of the device's list is tried, fastest first, until one answers.\n"
     "A port may stay silent for 1000 ms (--timeout changes it) before the next rate is tried, so the scan\n"
     "takes as long as one port does. Exit status 0 when a device answered, 1 when none did.\n",
     runScan,
     {.ports = PortUse::AllPorts, .autoBaud = true}},
    {"ports",
     "",
     "list the serial ports present and whether they can be opened",
     "Prints one line for each serial port present, whether a Com number names it (Com 1 to 16, as\n"
     "KORVA_COM<n>, ports.conf or the fixed table give them) or the system lists it:\n"
     "port<TAB>path<TAB>stable name<TAB>serial number<TAB>description<TAB>state\n"
     "port is COMn, or the path when no Com number names it; the stable name is the /dev/serial/by-id\n"
     "link of the adapter; \"-\" stands for what the system does not know. The state is \"can be opened\"\n"
     "or why not (held by another program, not permitted with the group to join, ...). Each port is\n"
     "opened for a moment to find out. Sends nothing. Exit status 0, also when no port is present.\n",
     runPorts,
     {.ports = PortUse::AllPorts, .talksToDevice = false}},
    {"check",
     "[--reference FILE] [--min-firmware V] [--max-clock-offset S] [--utc] [--jsonl | --csv] [--textfile DIR "
     "[--textfile-name NAME]]",
     "check the health of one or many loggers, for people and for monitoring",
     "Checks every port given with --port at the same time (the settings file's port without it), so the\n"
     "check takes one reply time-out at most, however many ports there are. For each port: whether the\n"
     "device answers (\"v\"), its hardware and firmware versions, both status words and their bits\n"
     "(\"z\"), and its clock offset (\"t\"): device time minus the PC's at the middle of the round trip,\n"
     "in seconds, the device's clock read as the PC's local time (as UTC with --utc).\n"
     "  --reference FILE      also read the fourteen parameters and count those that differ from the\n"
     "                        configuration file FILE\n"
     "  --min-firmware V      a firmware older than V (such as 2.06, compared part by part) is a problem\n"
     "  --max-clock-offset S  a clock more than S seconds off the PC's is a problem\n"
     "  --jsonl               one JSON object per port and line, instead of the text (as --jsonl before\n"
     "                        the command)\n"
     "  --csv                 one row per port for a spreadsheet, instead of the text (RFC 4180, a header\n"
     "                        row first): port, path, adapter_serial, up, hardware, firmware,\n"
     "                        general_status, disk_status, clock_offset_seconds, config_differences,\n"
     "                        differences, problems; a cell that begins with = + - @ is written behind\n"
     "                        a single quote, so that the spreadsheet shows it as text\n"
     "  --textfile DIR        also write DIR/korva.prom, replaced in one step, in Prometheus' text format\n"
     "                        for node_exporter's textfile collector: korva_up, korva_info,\n"
     "                        korva_status_bit, korva_clock_offset_seconds, korva_config_differences,\n"
     "                        korva_problem, korva_check_timestamp_seconds,\n"
     "                        korva_check_duration_seconds\n"
     "  --textfile-name NAME  the file's name instead of korva.prom (ending in .prom), so that several\n"
     "                        checks can write into one folder without replacing each other's file\n"
     "Any error bit set and any difference from the reference are problems too. Text output: one line\n"
     "\"PORT<TAB>up<TAB>PATH<TAB>hardware H<TAB>firmware F\" (or \"PORT<TAB>down<TAB>PATH<TAB>REASON\") and\n"
     "the port's readings and problems below it. --json prints each port's object (an array for several\n"
     "ports): port, path, up, hardware, firmware, status, clock_offset_seconds, config_differences,\n"
     "differing_parameters, problems (the messages), problem_details (kind and message of each), error\n"
     "and error_kind (why the port is down), time (RFC 3339), ok. Exit status 0 when every port answered\n"
     "and has no problem, 1 otherwise, 3 when the textfile cannot be written.\n"
     "Kinds of problem: port_unusable, line_held, no_reply, refused, bad_reply (a reading failed, or the\n"
     "port is down for that reason), clock_offset, clock_invalid (a date and time that name no moment),\n"
     "firmware_below_minimum, firmware_unversioned (no version number to compare), error_bits,\n"
     "differs_from_reference. The textfile has korva_problem{port=\"P\",kind=\"K\"} for every port and\n"
     "every kind, 1 when found and 0 when not, so that alerts need no text; the rules that the package\n"
     "installs (korva.rules.yml) use them.\n",
     runCheck,
     {.ports = PortUse::AllPorts}},
    {"commission",
     "[--once] [--operator NAME] [--batch NAME] [--min-firmware V] [--clock-sync] [--max-clock-offset S] "
     "[--utc] [--record FILE.csv|FILE.jsonl]... GOLDEN [comm|saving|all]",
     "commission every unit plugged in: configure, check and record it",
     "Watches the ports (every --port given, else the ports present: adapters plugged in and the ports that\n"
     "KORVA_COM<n> and ports.conf name) and commissions each unit that appears, several at once, each on a\n"
     "thread of its own: finds its rate (the chosen settings first, then every rate of the device's list,\n"
     "fastest first, each given --timeout or 1000 ms of silence), reads its versions, status, clock and the\n"
     "values of GOLDEN's sections (all by default), writes only the values that differ, in the windows'\n"
     "order, sets the clock when asked, then reads every value back and compares. A unit is done once as\n"
     "long as it stays plugged in; the port then waits for the next one (\"PORT<TAB>unit removed\" on\n"
     "standard error); a network line given with --port has its unit there from the start, done once.\n"
     "One line per unit on standard output as it ends:\n"
     "PASS<TAB>PORT<TAB>adapter SERIAL<TAB>hardware H<TAB>firmware F<TAB>written: NAMES<TAB>SECONDS s\n"
     "(\"nothing written\" for a unit that held GOLDEN's values already), or FAIL and the reason in the place\n"
     "of what was written; a unit pulled out during its work fails with \"pulled out during the work\" and\n"
     "what had been written by then. With --jsonl each line is the unit's record entry instead.\n"
     "  --once                 only the units plugged in now; the bench ends when they are done\n"
     "  --operator NAME        who works the bench, for the record\n"
     "  --batch NAME           the batch, for the record\n"
     "  --min-firmware V       a unit with an older firmware (compared part by part) fails; nothing written\n"
     "  --clock-sync           sets a unit's clock to the PC's when it is more than --max-clock-offset off\n"
     "  --max-clock-offset S   how far the clock may be off (default 2 s with --clock-sync); without\n"
     "                         --clock-sync a clock further off fails the unit\n"
     "  --utc                  the units keep UTC rather than the PC's local time\n"
     "  --record FILE          appends one entry per unit to FILE the moment the unit ends, as CSV (FILE.csv,\n"
     "                         with a header line when new) or JSON Lines (FILE.jsonl, see\n"
     "                         commission-record.schema.json); once each, both may be given. Each entry is\n"
     "                         one write put on the disk before the bench goes on: a crash or a power cut\n"
     "                         loses at most the units under way. A record that cannot be written stops the\n"
     "                         bench (status 3); the entries written before stay.\n"
     "Ends with --once when the units found are done, otherwise when the process is ended (Ctrl+C). Exit\n"
     "status 0 when every unit passed, 1 when one failed or none was found, 3 when a record could not be\n"
     "written. The batch's PDF report is made from a JSON Lines record by conf_korva (see conf_korva(1)).\n",
     runCommission,
     {.ports = PortUse::AllPorts, .helpListsSections = true}},
    {"ping",
     "[-c COUNT] [-i MS]",
     "test the line: send \"v\" repeatedly and time each round trip",
     "Sends \"v\" COUNT times (default 10), MS milliseconds apart (default 1000), and prints one line\n"
     "for each round trip, then how many were sent, answered and lost, and the minimum, average,\n"
     "maximum and mean deviation of the round trips in milliseconds. A round trip is lost when no\n"
     "reply beginning with 1 came within the time-out (--timeout). Exit status 1 when any was lost,\n"
     "3 when the line itself was lost.\n",
     runPing,
     {.ports = PortUse::One}},
}};

// The parameters of both sections with the values they take, from their definitions.
QString parameterTable()
{
    // The heading names the three columns in the order in which the rows below fill them. No line
    // break comes before it: commandHelp puts one there to part the table from the command's
    // details.
    QString table = QStringLiteral("Parameters (NAME, command letter, values):\n");
    // Both sections run into one table without a heading between them, in the order allSections()
    // gives. A parameter added to a section's definition appears in the help without a change
    // here.
    for (const ConfigSection *section : allSections()) {
        // Rows follow the order of the section's own parameter list, so reordering that list
        // reorders the help as well.
        for (const ConfigParameter &parameter : section->parameters) {
            // Starts anew for each parameter, and exactly one of the four outcomes below fills it,
            // so nothing carries over from the row before.
            QString values;
            // The tests go from the narrowest description to the widest. A parameter with a list
            // shows its codes with a blank between them, even if it also had a range. One with a
            // range shows both ends, so limits of 1 and 10 would give "1 to 10"; the range is read
            // only after the test that it exists. What remains is free text, and only there does
            // the help say whether the value may be empty.
            if (parameter.isList())
                values = parameter.values.join(QLatin1Char(' '));
            else if (parameter.range)
                values = QStringLiteral("%1 to %2").arg(parameter.range->minimum).arg(parameter.range->maximum);
            else
                values = parameter.required ? QStringLiteral("text") : QStringLiteral("text, may be empty");
            // The negative width pads the name on the right to 12 characters, so the letters stand
            // in one column: "label" has 5 characters and gets 7 blanks. A name longer than 12 is
            // not cut but pushes its row to the right. Each arg() call scans the result of the one
            // before, so the values go in last: a percent sign followed by a digit in them is then
            // not taken for a placeholder.
            table += QStringLiteral("  %1 %2  %3\n").arg(parameter.name, -12).arg(parameter.writeLetter).arg(values);
        }
    }
    // The last row ends with a line break, so more text can be added straight after the table, as
    // commandHelp does with the line about sections.
    return table;
}

// Gives the one-line call of a command, its line break included. commandHelp opens with it and
// adds a second break to get the blank line that follows.
QString usageLine(const CliCommand &command)
{
    // Joined with + rather than filled in through arg(), so a percent sign in a name or synopsis
    // would come out as written. "[OPTIONS]" stands before the name because the general options
    // are given before the command.
    QString line = QStringLiteral("Usage: korva-cli [OPTIONS] ") + QLatin1String(command.name);
    // Looks at the first character only: an empty synopsis holds just the closing zero, and the
    // blank is then left out as well. So "ports" gives "Usage: korva-cli [OPTIONS] ports" with
    // nothing behind it, while "set" gives "Usage: korva-cli [OPTIONS] set NAME VALUE". The
    // pointer itself is not tested and must not be null.
    if (*command.synopsis)
        line += QLatin1Char(' ') + QLatin1String(command.synopsis);
    // The break belongs to the result, so a caller that prints the line needs to add none.
    return line + QLatin1Char('\n');
}

} // namespace

// Looks a command up by the name typed. The result points into the constant table, so it stays
// valid for as long as the program runs and must not be deleted; two lookups of the same name give
// the same pointer.
const CliCommand *findCliCommand(const QString &name)
{
    // The entry must be taken by reference: the address returned below would otherwise be that of
    // a loop copy that is gone once the function returns. A search from the start is enough for a
    // table this short, and it leaves the entries free to stand in the order the help wants.
    for (const CliCommand &command : Commands) {
        // The whole name must match, upper and lower case included: "clock" is found, "Clock" and
        // "cloc" are not. Abbreviations are not tried, so adding a command cannot change what an
        // existing name means.
        if (name == QLatin1String(command.name))
            return &command;
    }
    // Reached for an unknown name and for an empty one, since no entry has an empty name. The
    // caller must test for null before it reads the entry's traits or calls its run function.
    return nullptr;
}

// Builds the help for the tool as a whole in three pieces: the fixed text on options and ports,
// the list of commands made from the table, and the fixed text on exit statuses. The options are
// described by hand here, so a new option or another default must be changed in this text too,
// whereas a new command needs only its table entry.
QString generalHelp()
{
    // The settings file's name is filled in at %1 before the command list is added, so arg() does
    // not scan the texts of the commands. Another %1 written into this text would be replaced by
    // the name too, and a higher number such as %2 would stay in the output as it is. The text
    // ends with the "Commands:" heading and a line break, so the first command starts on a line of
    // its own.
    QString help =
        QStringLiteral(
            "Usage: korva-cli [OPTIONS] COMMAND [ARGS]\n"
            "\n"
            "Configures and inspects a KORVA data logger (VEM 02 board) on a serial port, with the same code as\n"
            "the Conf_KORVA program.\n"
            "\n"
            "Options, before the command:\n"
            "  -p, --port P    Com port as COM5 or 5, a device path such as /dev/ttyUSB0, or a network line:\n"
            "                  rfc2217://HOST:PORT, tcp://HOST:PORT, either with +tls; several ports\n"
            "                  (--port again, or COM1,COM2) run the command on each at once, every output\n"
            "                  line behind its port; {port} in a file name stands for the port\n"
            "  -b, --baud B    baud rate: 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200;\n"
            "                  auto with scan: try the device's rates, fastest first\n"
            "  --parity N|E|O  parity\n"
            "  --stop 1|2      stop bits\n"
            "  --flow F        flow control: none, xonxoff or rtscts\n"
            "  --log           write the traffic log to standard error\n"
            "  --log-file F    append the traffic log to the file F as it happens, one entry a line; as text,\n"
            "                  CR and LF of the data as <CR> and <LF>\n"
            "  --log-format text|jsonl\n"
            "                  how --log-file is written: text (default), or JSON Lines with ts (RFC 3339),\n"
            "                  port, path, dir (sent, received), data and rtt_ms on replies; several ports\n"
            "                  may share one JSON Lines file\n"
            "  -j, --json      print the output as one JSON document (with several ports, an array of the\n"
            "                  ports' documents)\n"
            "  --jsonl         the same documents as JSON Lines: each on one line of its own, with several\n"
            "                  ports one line per port in the order given\n"
            "  --timeout MS    reply time-out in milliseconds (default 5000)\n"
            "  --connect-timeout S\n"
            "                  network lines: seconds to connect and agree on the line (default 5)\n"
            "  --ca FILE       TLS lines: trust only the authorities in FILE (PEM)\n"
            "  --cert FILE --key FILE\n"
            "                  TLS lines: the client certificate and its key (PEM)\n"
            "  --wait SECONDS  wait up to SECONDS for the port to appear and open before the command\n"
            "                  runs (an adapter not plugged in yet); exit status 3 when it does not\n"
            "  -h, --help      this help; korva-cli COMMAND --help describes one command\n"
            "  -V, --version   the program's version\n"
            "Port options not given come from the line of Com n in ports.conf when it gives the line\n"
            "settings after the path (ComN=PATH 9600,N,8,1 none), else from %1 (the settings last\n"
            "confirmed in the serial window): beside the program when it is there or that folder may be\n"
            "written, else in $XDG_CONFIG_HOME/Conf_KORVA/ (~/.config/Conf_KORVA/); without it Com1,\n"
            "19200 baud, parity N, 1 stop bit, no flow control. Com n is the device named by\n"
            "KORVA_COM<n>, else by the line ComN=PATH of ports.conf in that configuration folder, else\n"
            "/dev/ttyUSB0-7 (Com1-8), /dev/ttyACM0-3 (Com9-12), /dev/ttyS0-3 (Com13-16).\n"
            "\n"
            "Commands:\n")
            .arg(SettingsFileName);
    // Walks the same table that findCliCommand searches, so a command that can be found is also
    // listed, in the table's order.
    for (const CliCommand &command : Commands) {
        // The blank is added even when the synopsis is empty, so "versions" becomes 9 characters
        // long. That does not show, as a call this short is filled up with blanks to the column's
        // width anyway.
        const QString call = QLatin1String(command.name) + QLatin1Char(' ') + QLatin1String(command.synopsis);
        // A call too long for its column gets a line of its own, its summary below in the column.
        constexpr int Column = 38;
        // A call of exactly 38 characters still fits. For diff the call has 35, so 3 blanks fill
        // it up and the summary follows on the same line; for "clock" with its synopsis it has 49,
        // so the summary moves to the next line behind 38 blanks. Both forms put 2 blanks before
        // the column and 1 after it, so summaries start after 41 characters either way. The first
        // form fills its three places in one pass; the second goes in two steps, so a synopsis
        // must not contain a percent sign followed by a digit.
        if (call.size() > Column)
            help += QStringLiteral("  %1\n  %2 %3\n")
                        .arg(call, QString(Column, QLatin1Char(' ')), QLatin1String(command.summary));
        else
            help += QStringLiteral("  %1 %2\n").arg(call, -Column).arg(QLatin1String(command.summary));
    }
    // Added after the list so that it closes the help. These statuses are the common meaning of
    // the numbers; a command with a finer one, such as scan or ping, tells it in its own details,
    // and the two texts must be kept in agreement by hand.
    help += QStringLiteral(
        "\n"
        "Exit status: 0 success; 1 the device refused a command or did not answer, or diff found\n"
        "differences; 2 usage error; 3 the port or a file could not be used. Every error is one line on\n"
        "standard error. With several ports the status is the worst of theirs.\n");
    // The text ends with a line break of its own, so it can be printed as it is.
    return help;
}

// Builds the help of one command from its table entry: the usage line, a blank line, the summary
// as a sentence, a blank line, the details, then the lists that its traits ask for. It takes a
// reference, so the null that findCliCommand gives for an unknown name has to be dealt with before
// the call.
QString commandHelp(const CliCommand &command)
{
    // A copy is needed because the next line changes it; the table's own text is constant and
    // stays in lower case for the general list.
    QString summary = QLatin1String(command.summary).toString();
    // Only the first character changes: "read or set the device clock" becomes "Read or set the
    // device clock", and the full stop comes with the text put behind it below. The summary must
    // hold at least one character, since the first is used without a test.
    summary[0] = summary[0].toUpper();
    // The details go in as written, without any wrapping, so their line lengths and indents are
    // set in the table. Table texts are read as Latin-1, one character for each byte, so a
    // character outside ASCII in a source file kept as UTF-8 would come out as several wrong ones.
    QString help =
        usageLine(command) + QLatin1Char('\n') + summary + QStringLiteral(".\n\n") + QLatin1String(command.details);
    // The two lists are independent of each other: get and apply ask for both, set for the
    // parameters alone, put and save for the sections alone. The break added here makes a blank
    // line, because the details already end with one. The table is built only when a command wants
    // it.
    if (command.traits.helpListsParameters)
        help += QLatin1Char('\n') + parameterTable();
    // This text brings its own leading break and so stands apart from whatever precedes it, the
    // details or the parameter table. Unlike that table it is fixed: if the parameters named here
    // as the ends of a section are renamed or moved, the line must be changed by hand.
    if (command.traits.helpListsSections)
        help += QStringLiteral("\nSections: comm (line to timeout), saving (file to suffix), all (both).\n");
    // Whichever pieces were added, the last one ends with a line break, provided the details in
    // the table keep theirs.
    return help;
}
