#pragma once

#include <QString>
#include <QVariant>

#include <initializer_list>

// The RTL's Format (SysUtils): each "%s" takes the next text argument and each "%d" the next
// integer, in one pass, so that a "%" inside an argument (a path may hold one) stays as it is.
QString Format(const QString &pattern, std::initializer_list<QVariant> arguments);
