#pragma once

#include <QFont>

// The font of both windows: "MS Sans Serif" at 8 points (11 pixels high), or the platform's
// sans-serif font where that family is not installed.
QFont windowFont();
