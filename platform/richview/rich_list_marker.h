#pragma once

#include <QString>

class RichDocument;
class RVStyle;

// The text the list marker item itemNo shows: its bullet, or its level's format ("1.", "a)",
// "2.1") with the numbers of its own level and of the levels above it, each counted over the
// markers of the same list before it. A marker whose list style the sheet lacks shows a bullet.
QString listMarkerText(const RichDocument& document, const RVStyle& style, int itemNo);
