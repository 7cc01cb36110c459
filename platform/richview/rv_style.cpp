/*
 * Decides when two styles count as the same and hands out style numbers on that basis. The find
 * and add methods share one linear search that relies on isEqual; adding appends only when the
 * search finds no match, so numbers given out earlier keep their meaning. A new sheet starts with
 * one text style, one paragraph style and the shared placeholder picture.
 */
#include "platform/richview/rv_style.h"

#include <QPainter>

#include <algorithm>

bool TextStyle::isEqual(const TextStyle& other) const
{
    // Name and Standard are labels, not looks: two styles that differ only there are one style.
    if (fontName.compare(other.fontName, Qt::CaseInsensitive) != 0)
        return false;
    // Sizes must match exactly, and an invalid colour differs from a valid one even if both would
    // look alike. The base and next styles are compared as plain numbers, which mean something
    // only within one sheet.
    const bool same = size == other.size && charset == other.charset && unicode == other.unicode
        && bold == other.bold && italic == other.italic && underline == other.underline
        && underlineColor == other.underlineColor && strikeOut == other.strikeOut
        && overline == other.overline && allCaps == other.allCaps && hidden == other.hidden
        && script == other.script && vshift == other.vshift && color == other.color
        && backColor == other.backColor && jump == other.jump && protection == other.protection
        && options == other.options && charScale == other.charScale
        && charSpacing == other.charSpacing && biDiMode == other.biDiMode
        && baseStyleNo == other.baseStyleNo && nextStyleNo == other.nextStyleNo;
    if (!same)
        return false;
    if (jump && other.jump) {
        return hoverColor == other.hoverColor && hoverBackColor == other.hoverBackColor
            && jumpCursor == other.jumpCursor;
    }
    return true;
}

bool ParaStyle::isEqual(const ParaStyle& other) const
{
    // Tab stops are compared in list order, and a border's width and colour count even when its
    // style is 0.
    return alignment == other.alignment && firstIndent == other.firstIndent
        && leftIndent == other.leftIndent && rightIndent == other.rightIndent
        && spaceBefore == other.spaceBefore && spaceAfter == other.spaceAfter
        && lineSpacing == other.lineSpacing && lineHeight == other.lineHeight && keepLinesTogether == other.keepLinesTogether
        && keepWithNext == other.keepWithNext && border == other.border
        && background == other.background && options == other.options && tabs == other.tabs;
}

bool ListStyle::isEqual(const ListStyle& other) const
{
    return levels == other.levels;
}

namespace {

QImage makeInvalidPicture()
{
    // A framed box with a red cross, the usual sign of a picture that cannot be shown.
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::darkGray, 1));
    // With a pen one pixel wide this covers pixels 0 to 31, the outer edge of the image.
    painter.drawRect(0, 0, 31, 31);
    painter.setPen(QPen(Qt::red, 2));
    painter.drawLine(8, 8, 23, 23);
    painter.drawLine(23, 8, 8, 23);
    // The painter must let go of the image before it is returned.
    painter.end();
    return image;
}

template <typename List, typename Style>
int findEqual(const List& list, const Style& style)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].isEqual(style))
            return i;
    }
    return -1;
}

template <typename List, typename Style>
int addIfNeeded(List& list, const Style& style)
{
    const int found = findEqual(list, style);
    if (found >= 0)
        return found;
    list.append(style);
    return int(list.size()) - 1;
}

} // namespace

// Drawn once: every pasted fragment reads its styles into a style sheet of its own, and painting
// the picture for each of them cost a tenth of an export run. QImage shares the pixels.
static const QImage& invalidPictureOnce()
{
    static const QImage picture = makeInvalidPicture();
    return picture;
}

// Items can rely on number 0 being there for text and paragraphs; list styles start out empty.
RVStyle::RVStyle() : m_invalidPicture(invalidPictureOnce())
{
    textStyles.append(TextStyle{});
    paraStyles.append(ParaStyle{});
}

int RVStyle::findTextStyle(const TextStyle& style) const { return findEqual(textStyles, style); }
int RVStyle::findParaStyle(const ParaStyle& style) const { return findEqual(paraStyles, style); }
int RVStyle::findListStyle(const ListStyle& style) const { return findEqual(listStyles, style); }
int RVStyle::addTextStyleIfNeeded(const TextStyle& style) { return addIfNeeded(textStyles, style); }
int RVStyle::addParaStyleIfNeeded(const ParaStyle& style) { return addIfNeeded(paraStyles, style); }
int RVStyle::addListStyleIfNeeded(const ListStyle& style) { return addIfNeeded(listStyles, style); }

int RVStyle::addListStyleIfNeeded(const ListStyle& style, const std::vector<int>& taken)
{
    // With two equal styles at 0 and 1, taken {0} gives 1, and taken {0, 1} appends a third as
    // number 2. The caller has to add the result to its taken numbers itself, or the next equal
    // list gets the same one.
    for (int i = 0; i < listStyles.size(); ++i) {
        if (listStyles[i].isEqual(style) && std::find(taken.begin(), taken.end(), i) == taken.end())
            return i;
    }
    listStyles.append(style);
    return int(listStyles.size()) - 1;
}
