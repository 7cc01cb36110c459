#pragma once

class RichViewEditor;

// Gives every text item of the editor that is set in Symbol, Webdings, Wingdings, Wingdings 2 or
// Wingdings 3 (font names compared exactly) a text style with rvprDoNotAutoSwitch, so that the
// style travels into the task and solution documents and typing next to such text does not pick
// up the symbol font. An equal style of the style sheet is reused (the item's own style first,
// then from number 0 upward); otherwise a copy is appended with Standard false. Items that are
// not text keep their content and kind. Running it twice changes nothing the second time.
// Errors of the editor pass on; the walk then stops where it was.
void ProtectSymbolFonts(RichViewEditor& RE);
