/*
 * Gives rich document editors their common options and fills a style sheet's three style tables;
 * the main window prepares RS here before it builds RE on it.
 */
#include "app/editor_settings.h"

#include "platform/richview/rich_view_editor.h"
#include "platform/richview/rv_style.h"

void applyDocumentEditorSettings(RichViewEditor& editor)
{
    editor.setReadOnly(false);
    editor.setMaxTextWidth(680);
    editor.setRtfReadStyleMode(RVReaderStyleMode::rvrsAddIfNeeded);
    editor.setRvfOptions(kDefaultRVFOptions);
}

void setUpMainStyleSheet(RVStyle& style)
{
    // Font and size are not set here, so they keep the defaults of TextStyle. The jump flag also
    // picks the underline: single for the two jump styles, none for the other four.
    const auto textStyle = [](const char* name, bool bold, bool italic, const QColor& color, bool jump) {
        TextStyle text;
        text.name = QLatin1String(name);
        text.bold = bold;
        text.italic = italic;
        text.color = color;
        text.jump = jump;
        text.underline = jump ? RVUnderline::Single : RVUnderline::None;
        return text;
    };
    // Assigning replaces the whole table, so a second call does not add duplicates.
    style.textStyles = {
        textStyle("Normal text", false, false, Qt::black, false),
        textStyle("Heading", true, false, QColor(0x00, 0x00, 0xFF), false),
        textStyle("Subheading", true, false, QColor(0x00, 0x00, 0x80), false),
        textStyle("Keywords", false, true, QColor(0x80, 0x00, 0x00), false),
        textStyle("Jump 1", false, false, QColor(0x00, 0x80, 0x00), true),
        textStyle("Jump 2", false, false, QColor(0x00, 0x80, 0x00), true),
    };
    // Stays as constructed: its name and alignment are the defaults of ParaStyle.
    ParaStyle left;
    ParaStyle centered;
    centered.name = QStringLiteral("Centered");
    centered.alignment = RVAlignment::Center;
    style.paraStyles = {left, centered};
    style.listStyles.clear();
}
