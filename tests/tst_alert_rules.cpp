// The alert rules that ship with the package (resources/prometheus/korva.rules.yml), tested with
// promtool: the rules file is valid, its unit test of series and expected alerts passes
// (tests/prometheus/korva.rules.test.yml), and the metrics file that korva-cli check really writes for a
// board with its clock off and an old firmware raises exactly those alerts, by kind, matching no text.

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString RulesFile = QStringLiteral(KORVA_SOURCE_DIR "/resources/prometheus/korva.rules.yml");
const QString RulesTest = QStringLiteral(KORVA_SOURCE_DIR "/tests/prometheus/korva.rules.test.yml");

QString promtool()
{
    return QStandardPaths::findExecutable(QStringLiteral("promtool"));
}

ProgramRun runPromtool(const QStringList &arguments)
{
    return runProgram(promtool(), arguments);
}

// A YAML string in single quotes.
QString quoted(QString text)
{
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The samples of a metrics file as promtool's input series, each kept at its value for a quarter hour
// and carrying the instance label that the scrape adds.
QString inputSeries(const QString &metrics)
{
    static const QRegularExpression sample(QStringLiteral(R"(^([a-zA-Z_:][a-zA-Z0-9_:]*)(?:\{(.*)\})? (\S+)$)"));
    QString series;
    for (const QString &line : metrics.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = sample.match(line);
        if (!match.hasMatch())
            continue; // HELP and TYPE
        QString labels = QStringLiteral("instance=\"plant:9100\"");
        if (!match.captured(2).isEmpty())
            labels += QLatin1Char(',') + match.captured(2);
        series += QStringLiteral("      - series: %1\n        values: %2\n")
                      .arg(quoted(match.captured(1) + QLatin1Char('{') + labels + QLatin1Char('}')),
                           quoted(match.captured(3) + QStringLiteral("x15")));
    }
    return series;
}

} // namespace

class TstAlertRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (promtool().isEmpty())
            QSKIP("promtool is not installed (scripts/deps installs Debian's prometheus): the rules cannot be "
                  "tested");
    }

    void rulesFileIsValid()
    {
        const ProgramRun run = runPromtool({QStringLiteral("check"), QStringLiteral("rules"), RulesFile});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    }

    // Series and expected alerts written by hand: every rule fires when it must, and not before.
    void unitTestOfTheRulesPasses()
    {
        const ProgramRun run = runPromtool({QStringLiteral("test"), QStringLiteral("rules"), RulesTest});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    }

    // The file that check writes, fed to the rules as it is: the clock and the firmware alerts fire for
    // the board that has those problems, on their kinds alone; the healthy board raises none.
    void realMetricsRaiseTheirAlerts()
    {
        SimProcess healthy;
        SimProcess drifting;
        QVERIFY(healthy.start());
        QVERIFY(drifting.start({"--firmware", "2.05", "--clock-offset", "90"}));
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const ProgramRun check =
            runProgram(QStringLiteral(KORVA_CLI_PATH),
                       {"--port", healthy.path() + ',' + drifting.path(), "--timeout", "2000", "check",
                        "--min-firmware", "2.06", "--max-clock-offset", "5", "--textfile", folder.path()});
        QCOMPARE(check.exitCode, 1);
        const QString metrics = QString::fromUtf8(fileBytes(folder.filePath(QStringLiteral("korva.prom"))));
        QVERIFY2(metrics.contains(QStringLiteral("korva_problem{")), qPrintable(metrics));

        const auto alert = [&](const char *name, const char *kind, const char *severity, const QString &summary) {
            return QStringLiteral("      - eval_time: 6m\n"
                                  "        alertname: %1\n"
                                  "        exp_alerts:\n"
                                  "          - exp_labels: {severity: %2, instance: 'plant:9100', port: %3, kind: %4}\n"
                                  "            exp_annotations: {summary: %5}\n")
                .arg(QLatin1String(name), QLatin1String(severity), quoted(drifting.path()), QLatin1String(kind),
                     quoted(summary));
        };
        const auto none = [](const char *name) {
            return QStringLiteral("      - eval_time: 6m\n        alertname: %1\n        exp_alerts: []\n")
                .arg(QLatin1String(name));
        };
        const QString test =
            QStringLiteral(
                "rule_files:\n  - %1\nevaluation_interval: 1m\ntests:\n  - interval: 1m\n    input_series:\n")
                .arg(quoted(RulesFile))
            + inputSeries(metrics) + QStringLiteral("    alert_rule_test:\n")
            + alert("KorvaClockOff", "clock_offset", "warning",
                    QStringLiteral("KORVA logger on %1: clock off by more than check allows").arg(drifting.path()))
            + alert("KorvaFirmwareBelowMinimum", "firmware_below_minimum", "warning",
                    QStringLiteral("KORVA logger on %1: firmware older than the minimum").arg(drifting.path()))
            + none("KorvaPortDown") + none("KorvaErrorBits") + none("KorvaDiffersFromReference");
        const QString path = folder.filePath(QStringLiteral("real.test.yml"));
        QVERIFY(writeFile(path, test.toUtf8()));
        const ProgramRun run = runPromtool({QStringLiteral("test"), QStringLiteral("rules"), path});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err + QStringLiteral("\n") + test));
    }
};

QTEST_GUILESS_MAIN(TstAlertRules)
#include "tst_alert_rules.moc"
