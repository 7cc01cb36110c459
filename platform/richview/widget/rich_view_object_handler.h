#pragma once

#include <QObject>
#include <QTextObjectInterface>

class RichViewParagraph;

// Sizes and draws the non-text items of a laid-out paragraph (pictures, controls, tables,
// breaks): each stands in the paragraph's text as one object character whose format names the
// object by its number in the paragraph.
class RichViewObjectHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    static constexpr int kObjectType = QTextFormat::UserObject + 1;
    static constexpr int kObjectIndex = QTextFormat::UserProperty + 1;

    explicit RichViewObjectHandler(const RichViewParagraph& paragraph) : m_paragraph(paragraph) {}

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;

private:
    const RichViewParagraph& m_paragraph;
};
