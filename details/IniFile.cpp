/*
 * Turns the text of an INI entry into an int. ReadInteger fetches the raw text through the
 * platform layer on each call and hands it to StrToIntDef, which scans it once from left to right.
 * The caller's default replaces any text that the scan rejects.
 */
#include "IniFile.h"

#include "platform/ini.h"

#include <limits>

namespace {

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (base == 16 && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (base == 16 && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

int StrToIntDef(const QString &text, int defaultValue)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        negative = text.at(i++) == u'-';

    int base = 10;
    if (i < text.size() && (text.at(i) == u'$' || text.at(i) == u'x' || text.at(i) == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text.at(i) == u'0'
               && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X')) {
        base = 16;
        i += 2;
    }

    // A negative decimal may reach 2147483648, one more than a positive one, so that the lowest
    // int can be read.
    const quint64 limit = base == 16
            ? 0xFFFFFFFFull
            : quint64(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    quint64 value = 0;
    const qsizetype firstDigit = i;
    for (; i < text.size(); ++i) {
        const int digit = digitValue(text.at(i), base);
        if (digit < 0)
            return defaultValue; // something other than digits follows
        value = value * base + digit;
        // Tested after each digit, so value stays far below the 64-bit range however long the text
        // is.
        if (value > limit)
            return defaultValue;
    }
    if (i == firstDigit)
        return defaultValue; // no digits at all

    if (base == 16) {
        const auto pattern = static_cast<qint32>(static_cast<quint32>(value));
        // Negated as unsigned, where it wraps: "-$FFFFFFFF" gives 1, and "-$80000000" stays the
        // lowest int.
        return negative ? static_cast<int>(0u - static_cast<quint32>(pattern)) : pattern;
    }
    return negative ? static_cast<int>(0 - static_cast<qint64>(value)) : static_cast<int>(value);
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    return StrToIntDef(platform::readProfileString(section, key, m_fileName), defaultValue);
}
