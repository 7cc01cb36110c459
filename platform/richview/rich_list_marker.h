#pragma once

#include <QString>

class RichDocument;
class RVStyle;

// The text the list marker item itemNo shows: its bullet, or its number counted over the markers
// of the same list before it, in its level's format ("1.", "a)", "\u2022"). A marker whose list
// style the sheet lacks shows a bullet.
QString listMarkerText(const RichDocument& document, const RVStyle& style, int itemNo);
