#include "cli/CliOutput.h"

#include <cstdio>

namespace {

void write(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void WriteOut(const QString &text)
{
    write(stdout, text);
}

void WriteErr(const QString &text)
{
    write(stderr, text);
}

void ProcessOutput::out(const QString &text)
{
    WriteOut(text);
}

void ProcessOutput::err(const QString &text)
{
    WriteErr(text);
}
