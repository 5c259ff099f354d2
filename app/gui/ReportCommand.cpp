/*
 * Makes a PDF report from a commissioning record without showing a window. run() checks the whole
 * command line before it opens the record, then reads it, takes the language from the settings and
 * writes the report. Each failure passes through fail(), which prints one line on standard error
 * and returns the exit status.
 */
#include "app/gui/ReportCommand.h"

#include "bench/BenchRecordReader.h"
#include "bench/gui/BenchReport.h"
#include "core/SettingsLocation.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

int fail(int status, const QString &message)
{
    std::fputs(qPrintable(QStringLiteral("conf_korva: %1\n").arg(message)), stderr);
    return status;
}

} // namespace

namespace ReportCommand {

// Works on the raw argv, so it can be asked before any Qt application object exists.
bool isAsked(int argc, char *argv[])
{
    return argc >= 2 && std::strcmp(argv[1], "--report") == 0;
}

int run(const QStringList &arguments)
{
    // --report RECORD.jsonl REPORT.pdf [--unit N]
    const bool oneUnit = arguments.size() == 6 && arguments[4] == QLatin1String("--unit");
    // The program's name counts, so the plain form has 4 arguments and the one with --unit has 6;
    // 5 are refused.
    if (arguments.size() != 4 && !oneUnit)
        return fail(2, QStringLiteral("--report takes a record and the report to make: conf_korva --report "
                                      "RECORD.jsonl REPORT.pdf [--unit N]"));
    const QString &recordPath = arguments[2];
    const QString &pdfPath = arguments[3];
    if (!pdfPath.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        return fail(2, QStringLiteral("the report's name ends in .pdf, not \"%1\"").arg(pdfPath));
    // Left empty, it asks for the report of the whole batch.
    std::optional<qsizetype> unit;
    if (oneUnit) {
        bool number = false;
        unit = arguments[5].toInt(&number);
        if (!number || *unit < 1)
            return fail(2, QStringLiteral("--unit takes the unit's row in the batch's report, from 1, not \"%1\"")
                               .arg(arguments[5]));
    }
    QString error;
    const auto contents = BenchRecordReader::read(recordPath, &error);
    if (!contents)
        return fail(3, error);
    const int language = settingsInUse(QCoreApplication::applicationDirPath()).LanguageOffset;
    if (!BenchReport::write(*contents, recordPath, pdfPath, language, error, unit))
        return fail(3, error);
    return 0;
}

} // namespace ReportCommand
