/*
 * Turns the text of a configuration file into two optional sets of values and back. Reader makes
 * one pass: read() cuts the bytes into lines, readLine() sends each to readHeader() or
 * readValue(), and the header seen last decides which values may follow. The first error ends the
 * loop, and checkComplete() runs only if there was none, because it judges the file as a whole.
 * Line numbers count from 1, so 0 in the bookkeeping arrays means not seen. write() puts out the
 * same layout in the order of allSections().
 */
#include "config/ConfigText.h"

#include "core/AnsiText.h"

#include <QStringDecoder>

namespace {

bool isBlank(QChar character)
{
    return character == QLatin1Char(' ') || character == QLatin1Char('\t');
}

QString withoutBlanksAround(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

// The free text goes in last, so a %1 that it quotes from the file is not taken for a placeholder.
QString lineError(int line, const QString &what)
{
    return QStringLiteral("line %1: %2").arg(line).arg(what);
}

// Reads the file one line at a time, keeping track of the section in which each line stands and of
// the line on which each section and value was given.
class Reader
{
public:
    explicit Reader(const ConfigText::ValueCheck &checkValue) : m_checkValue(checkValue) {}

    ConfigText::ReadResult read(QByteArrayView bytes)
    {
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes = bytes.sliced(3);
        int number = 0;
        while (!bytes.isEmpty() && !m_result.error) {
            ++number;
            qsizetype end = bytes.indexOf('\n');
            if (end < 0)
                end = bytes.size();
            QByteArrayView line = bytes.first(end);
            // A last line without a newline has end equal to the size, and sliced() must not go
            // past it: for "a=b" end is 3, min(4, 3) leaves nothing and the loop stops.
            bytes = bytes.sliced(std::min(end + 1, bytes.size()));
            if (line.endsWith('\r'))
                line.chop(1);
            // A fresh decoder per line ties an error to that line, and Stateless makes a character
            // cut off at the line's end an error. Decoding happens when the result becomes a
            // QString, so hasError() has to come after it.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = decoder.decode(line);
            if (decoder.hasError())
                m_result.error = lineError(number, QStringLiteral("not UTF-8 text"));
            else
                readLine(number, text);
        }
        if (!m_result.error)
            checkComplete();
        if (m_result.error)
            m_result.sections = {};
        return m_result;
    }

private:
    void readLine(int number, const QString &line)
    {
        const QString text = withoutBlanksAround(line);
        if (text.isEmpty() || text.startsWith(QLatin1Char('#')) || text.startsWith(QLatin1Char(';')))
            return;
        if (text.startsWith(QLatin1Char('[')))
            readHeader(number, text);
        else
            readValue(number, text);
    }

    void readHeader(int number, const QString &text)
    {
        // For "[saving]", 8 characters, sliced(1, 6) gives "saving". Without a bracket at the very
        // end, as in "[saving] # x", the name is empty and the loop finds no section. Blanks
        // inside the brackets count as part of the name.
        const QString name = text.endsWith(QLatin1Char(']')) ? text.sliced(1, text.size() - 2) : QString();
        for (size_t s = 0; s < allSections().size(); ++s) {
            if (allSections()[s]->name != name)
                continue;
            if (m_sectionLine[s])
                m_result.error = lineError(
                    number,
                    QStringLiteral("[%1] is given a second time (first on line %2)").arg(name).arg(m_sectionLine[s]));
            m_current = int(s);
            m_sectionLine[s] = number;
            // A filled optional marks the section as present; readValue() dereferences it on the
            // strength of m_current.
            m_result.sections[s] = SectionTexts{};
            return;
        }
        m_result.error = lineError(number, QStringLiteral("\"%1\" is no section header; the sections are "
                                                          "[communication] and [saving]")
                                               .arg(visible(text)));
    }

    void readValue(int number, const QString &text)
    {
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        if (equals < 0) {
            m_result.error = lineError(number, QStringLiteral("\"%1\" is neither a comment, a section header nor "
                                                              "name = value")
                                                   .arg(visible(text)));
            return;
        }
        const QString name = withoutBlanksAround(QStringView(text).first(equals));
        const QString value = withoutBlanksAround(QStringView(text).sliced(equals + 1));
        const ConfigSection *section = nullptr;
        // The lookup is not limited to the current section, so that a known name under the wrong
        // header gets a message naming the right one.
        const ConfigParameter *parameter = findParameter(name, &section);
        if (!parameter) {
            m_result.error = lineError(number, QStringLiteral("\"%1\" is no parameter").arg(visible(name)));
            return;
        }
        // The sign is tested first, since -1 cast to size_t would index far outside the sections.
        if (m_current < 0 || allSections()[size_t(m_current)] != section) {
            m_result.error = lineError(number, QStringLiteral("%1 belongs under [%2]").arg(name, section->name));
            return;
        }
        // Positions count from the section's first record: if that were 8, record 10 would have
        // position 2.
        const int position = parameter->record - section->parameters[0].record;
        int &givenOn = m_valueLine[size_t(m_current)][size_t(position)];
        if (givenOn) {
            m_result.error = lineError(
                number, QStringLiteral("%1 is given a second time (first on line %2)").arg(name).arg(givenOn));
            return;
        }
        if (const auto problem = m_checkValue(*parameter, value)) {
            m_result.error = lineError(number, *problem);
            return;
        }
        givenOn = number;
        (*m_result.sections[size_t(m_current)])[size_t(position)] = value;
    }

    // A section that is there must be whole: a parameter left out would otherwise be taken as empty.
    void checkComplete()
    {
        bool any = false;
        for (size_t s = 0; s < allSections().size(); ++s) {
            if (!m_sectionLine[s])
                continue;
            any = true;
            QStringList missing;
            for (int i = 0; i < SectionSize; ++i) {
                if (!m_valueLine[s][size_t(i)])
                    missing << allSections()[s]->parameters[i].name;
            }
            if (!missing.isEmpty()) {
                m_result.error = QStringLiteral("[%1] (line %2) lacks %3")
                                     .arg(allSections()[s]->name)
                                     .arg(m_sectionLine[s])
                                     .arg(missing.join(QLatin1Char(' ')));
                return;
            }
        }
        if (!any)
            m_result.error = QStringLiteral("no section: the file holds neither [communication] nor [saving]");
    }

    const ConfigText::ValueCheck &m_checkValue;
    ConfigText::ReadResult m_result;
    int m_current = -1;                 // index of the section whose header came last
    std::array<int, 2> m_sectionLine{}; // line of each section's header, 0 while not seen
    // By section and position, the line that gave the value, 0 while not given; it serves to find
    // both duplicates and gaps.
    std::array<std::array<int, SectionSize>, 2> m_valueLine{};
};

} // namespace

namespace ConfigText {

ReadResult read(const QByteArray &bytes, const ValueCheck &checkValue)
{
    return Reader(checkValue).read(bytes);
}

QByteArray write(const Sections &sections)
{
    QString text;
    for (size_t s = 0; s < allSections().size(); ++s) {
        const ConfigSection &section = *allSections()[s];
        if (!sections[s]) {
            text += QStringLiteral("# no %1 section in this file\n").arg(section.name);
            continue;
        }
        text += QStringLiteral("[%1]\n").arg(section.name);
        for (int i = 0; i < SectionSize; ++i) {
            const QString &value = (*sections[s])[size_t(i)];
            text += section.parameters[i].name
                    + (value.isEmpty() ? QStringLiteral(" =\n") : QStringLiteral(" = ") + value + QLatin1Char('\n'));
        }
    }
    return text.toUtf8();
}

// Goes by the name alone, without opening the file: "a.cnf" is a record file, while "a.cnf.txt" or
// a name without an ending is the text form.
bool isTextForm(const QString &path)
{
    return !path.endsWith(QLatin1String(".CNF"), Qt::CaseInsensitive);
}

} // namespace ConfigText
