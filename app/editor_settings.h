#pragma once

class RichViewEditor;
class RVStyle;

// The settings shared by the rich document editors RE, REL and RER: editable, lines wrapped at
// 680 pixels at most, styles of read or pasted RTF added to the style sheet when it lacks them,
// and the own format carrying pictures, controls, both style tables and the document properties
// in binary form.
void applyDocumentEditorSettings(RichViewEditor& editor);

// The starting state of RS, the style sheet of RE: six text styles ("Normal text", "Heading",
// "Subheading", "Keywords", "Jump 1", "Jump 2") in Arial 10 and two paragraph styles
// ("Paragraph Style" left, "Centered"). RSL and RSR keep a new style sheet's one text and one
// paragraph style.
void setUpMainStyleSheet(RVStyle& style);
