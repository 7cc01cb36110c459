/*
 * Looks for the wanted family among the installed ones, ignoring case, and fixes the height in
 * pixels, independent of screen DPI.
 */
#include "app/window_font.h"

#include <QFontDatabase>
#include <QStringList>

QFont windowFont()
{
    const QString wanted = QStringLiteral("MS Sans Serif");
    QFont font = QFontDatabase::families().contains(wanted, Qt::CaseInsensitive)
        ? QFont(wanted)
        : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}
