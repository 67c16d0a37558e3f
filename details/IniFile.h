#pragma once

#include <QString>

// The RTL's StrToIntDef (SysUtils): leading blanks, an optional sign, then decimal
// digits, or hexadecimal ones behind "$", "x" or "0x"; nothing may follow the digits and the
// number must fit in 32 bits (hexadecimal as a 32-bit pattern: "$FFFFFFFF" is -1). Any other
// text gives the default.
int StrToIntDef(const QString &text, int defaultValue);

// Reads values of an INI file; never writes it.
class TIniFile
{
public:
    explicit TIniFile(const QString &fileName) : m_fileName(fileName) { }

    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;

private:
    QString m_fileName;
};
