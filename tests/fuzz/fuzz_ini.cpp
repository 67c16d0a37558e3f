// libFuzzer target for the INI reading and the text-to-integer reading: any bytes as a file.
// Besides the sanitizers' findings it checks what must always hold of a reading.

#include "details/IniFile.h"
#include "platform/ini_posix.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void checkNumber(const QString &text)
{
    const int a = StrToIntDef(text, 7);
    const int b = StrToIntDef(text, -9);
    // Only an unreadable text gives the default, and a readable one reads back the same.
    if (a != b)
        require(a == 7 && b == -9);
    else
        require(StrToIntDef(QString::number(a), a ^ 1) == a);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
            QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const char *key : {"Dimensions", "DuréeVulnerabilité", "x"}) {
        const QString value = platform::profileStringOf(bytes, QStringLiteral("Paramètres"),
                                                        QString::fromUtf8(key));
        require(value.size() <= 2047);
        require(!value.contains(u'\n') && !value.contains(u'\r'));
        checkNumber(value);
    }
    checkNumber(QString::fromUtf8(bytes.left(64)));
    return 0;
}
