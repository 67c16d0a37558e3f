#include "ini_posix.h"

#include <QFile>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr qsizetype ValueLimit = 2047;
// Only this much of a file is read. The game's own file is a few hundred bytes: one grown
// larger (garbage appended, a log pasted in) still shows the settings its first part holds, at
// a bounded cost, where reading nothing would show the defaults as if they were its own.
constexpr qint64 FileLimit = 16 * 1024 * 1024;

// Windows-1252, the ANSI code page the game writes its file in: Latin-1 but for 0x80-0x9F.
QString fromWindows1252(const QByteArray &bytes)
{
    static const char16_t high[32] = {
            0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
            0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b));
    }
    return text;
}

QString decode(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    return utf8.hasError() ? fromWindows1252(bytes) : text;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimmed(QStringView text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QStringView unquoted(QStringView value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
        && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// The whole lines of the first part of a file cut at the limit: a line cut in two, or a
// character cut in two that would make UTF-8 read as Windows-1252, would give wrong values.
QByteArray wholeLines(QByteArray part)
{
    qsizetype end = -1;
    if (part.startsWith("\xFF\xFE") || part.startsWith("\xFE\xFF")) {
        const bool littleEndian = part.at(0) == '\xFF';
        for (qsizetype i = (part.size() & ~qsizetype(1)) - 2; i >= 2 && end < 0; i -= 2) {
            const char high = part.at(littleEndian ? i + 1 : i);
            const char low = part.at(littleEndian ? i : i + 1);
            if (high == 0 && (low == '\n' || low == '\r'))
                end = i + 2;
        }
    } else {
        end = qMax(part.lastIndexOf('\n'), part.lastIndexOf('\r')) + 1;
    }
    part.truncate(qMax<qsizetype>(end, 0));
    return part;
}

QByteArray readRegularFile(const QString &path)
{
    // Without blocking: a FIFO named like the file must not hang the window.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        QFile file;
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            bytes = file.read(FileLimit + 1);
    }
    ::close(fd);
    return bytes.size() > FileLimit ? wholeLines(bytes.left(FileLimit)) : bytes;
}

} // namespace

QString profileStringOf(const QByteArray &contents, const QString &section, const QString &key)
{
    const QString text = decode(contents);
    bool inSection = false;
    bool sectionSeen = false;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != u'\r' && text.at(end) != u'\n')
            ++end;
        const QStringView line = trimmed(QStringView(text).mid(start, end - start));
        start = end
                + (end + 1 < text.size() && text.at(end) == u'\r' && text.at(end + 1) == u'\n' ? 2
                                                                                               : 1);

        if (line.startsWith(u';'))
            continue;
        const qsizetype close = line.indexOf(u']');
        if (line.startsWith(u'[') && close > 0) {
            if (inSection)
                return QString(); // only the first section of that name counts
            inSection = !sectionSeen
                    && trimmed(line.mid(1, close - 1)).compare(section, Qt::CaseInsensitive) == 0;
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inSection && equals >= 0
            && trimmed(line.left(equals)).compare(key, Qt::CaseInsensitive) == 0)
            return unquoted(trimmed(line.mid(equals + 1))).left(ValueLimit).toString();
    }
    return QString();
}

QString readProfileString(const QString &section, const QString &key, const QString &path)
{
    return profileStringOf(readRegularFile(path), section, key);
}

} // namespace platform
