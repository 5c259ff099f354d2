#pragma once

#include "cli/PortHealth.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The result of check as a file for node_exporter's textfile collector, in Prometheus' text exposition
// format: every metric with its HELP and TYPE, one series per port (and per status bit, and per kind of
// problem), label values escaped as the format asks.
namespace PromTextfile {

constexpr const char *FileName = "korva.prom"; // unless --textfile-name says otherwise

// Why name cannot be the metrics file's name (a plain name ending in ".prom", which is all the collector
// reads, of letters, digits, '_', '-' and '.', not hidden), or nothing.
std::optional<QString> fileNameProblem(const QString &name);

// durationMs: how long the check of all ports took.
QString render(const QList<PortHealth> &ports, const QDateTime &checkedAt, qint64 durationMs, bool withReference);

// Replaces folder/fileName with text in one step (the collector never reads half a file); a symbolic
// link of that name is replaced itself, its target left alone. False with a one-line reason.
bool write(const QString &folder, const QString &fileName, const QString &text, QString &error);

} // namespace PromTextfile
