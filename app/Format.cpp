/*
 * Copies the pattern character by character, replacing placeholders from the argument list and
 * reducing %% to one %.
 */
#include "Format.h"

QString Format(const QString &pattern, std::initializer_list<QVariant> arguments)
{
    QString result;
    result.reserve(pattern.size());
    auto next = arguments.begin();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        const QChar kind = i + 1 < pattern.size() ? pattern.at(i + 1) : QChar();
        // Once the arguments run out, a placeholder is copied as it stands: "%s: %d" with only "a"
        // gives "a: %d".
        if (c == u'%' && (kind == u's' || kind == u'd') && next != arguments.end()) {
            result += kind == u'd' ? QString::number(next->toLongLong()) : next->toString();
            ++next;
            ++i;
        } else if (c == u'%' && kind == u'%') {
            result += c;
            ++i;
        } else {
            result += c;
        }
    }
    return result;
}
