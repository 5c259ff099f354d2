#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <optional>

// The fourteen parameters that the board keeps: seven for its communication line, seven for the way it
// saves data. Each has a write letter (upper case; its read letter is the same in lower case), a name
// for the state file, a default, and the rule by which the board accepts a new value.
class DeviceParameters
{
public:
    static constexpr int Count = 14;
    // The longest value a command can carry: 99 bytes before the CR, less the letter and the blank.
    static constexpr int MaxValueBytes = 97;

    // Write letters in the order the configuration windows send them.
    static constexpr std::array<char, Count> WriteLetters = {'C', 'R', 'P', 'S', 'H', 'A', 'O',
                                                             'F', 'D', 'I', 'G', 'L', 'B', 'E'};

    DeviceParameters(); // every parameter at its default

    static bool isWriteLetter(char letter);
    static bool isReadLetter(char letter);
    // The state-file name of a parameter ("baud", "group-time"...), or nullptr for another letter.
    static const char *nameOf(char writeLetter);
    // The write letter whose state-file name is name, or 0.
    static char letterNamed(QByteArrayView name);

    // The value that the board stores for a write of text: nullopt when the board refuses it.
    // Decimal values are kept as numbers, so "007" is stored and read back as "7".
    static std::optional<QByteArray> accepted(char writeLetter, QByteArrayView text);

    QByteArray value(char writeLetter) const;
    // Validates and stores; false, value unchanged, when refused.
    bool write(char writeLetter, QByteArrayView text);

    friend bool operator==(const DeviceParameters &, const DeviceParameters &) = default;

private:
    std::array<QByteArray, Count> m_values;
};
