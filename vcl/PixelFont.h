#pragma once

#include <QFont>

// A font given as the forms' .dfm give it: a family and the pixel height of its
// characters.
inline QFont pixelFont(const QString &family, int pixels, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}
