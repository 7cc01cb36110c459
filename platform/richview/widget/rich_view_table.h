#pragma once

#include "platform/richview/widget/rich_view_paragraph.h"

#include <QColor>
#include <QRect>
#include <QSize>

#include <memory>
#include <vector>

class QPainter;
class QPalette;
class QPointF;
struct RichTable;

// A table laid out inside a paragraph: its cells as documents of their own in the grid
// RichTableLayout gives, with their backgrounds and vertical alignments; column widths as the
// cells give them, scaled down to the width there is; rows at least as high as the table says;
// the whole right of the margin by the table's indent.
struct RichViewParagraph::Table {
    struct Cell {
        std::vector<std::unique_ptr<RichViewParagraph>> paragraphs;
        QRect rect;
        QColor background; // invalid: none
        int contentTop = 0; // pixels below the rect's top where the content starts
    };
    std::vector<Cell> cells;
    QSize size;
    int borderWidth = 1;
    int padding = 2;

    Table(const RichViewParagraph::Context& context, const RichTable& table, int width);
    void draw(QPainter& painter, const QPointF& topLeft, const QPalette& palette) const;
};
