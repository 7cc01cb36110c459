// The long document both rich-document benchmarks work on: 200,000 items of about 50
// characters in paragraphs of five items, mixed text styles, a 32 x 32 PNG every 500 items.
#pragma once

#include "platform/richview/rich_document.h"
#include "platform/richview/rv_style.h"

#include <QImage>
#include <QString>

#include <memory>
#include <vector>

namespace benchdoc {

constexpr int kItems = 200000;

// Five text styles (bold, italic, two underlined links) and a centred paragraph style.
inline void setUpStyles(RVStyle& style)
{
    const Qt::GlobalColor colors[] = {Qt::blue, Qt::darkBlue, Qt::darkRed, Qt::darkGreen, Qt::darkGreen};
    for (int i = 0; i < 5; ++i) {
        TextStyle t;
        t.name = QStringLiteral("Style %1").arg(i + 1);
        t.bold = i < 2;
        t.italic = i == 2;
        t.underline = i >= 3 ? RVUnderline::Single : RVUnderline::None;
        t.jump = i >= 3;
        t.color = colors[i];
        style.textStyles.append(t);
    }
    ParaStyle centered;
    centered.alignment = RVAlignment::Center;
    style.paraStyles.append(centered);
}

// markerEvery > 0 puts the two-character marker "°@" into every markerEvery-th item.
inline RichDocument makeDocument(int markerEvery = 0)
{
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const std::shared_ptr<const RichPicture> picture = RichPicture::fromImage(image);
    std::vector<RichItem> items;
    items.reserve(kItems);
    const QString filler = QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipisci ");
    for (int i = 0; i < kItems; ++i) {
        RichItem item;
        item.paragraphStart = i % 5 == 0;
        item.paraNo = (i / 5) % 2;
        if (i % 500 == 499) {
            item.styleNo = rvsPicture;
            item.setPicture(picture);
        } else {
            item.styleNo = i % 6;
            item.text = filler;
            if (markerEvery > 0 && i % markerEvery == 7)
                item.text.replace(20, 2, QStringLiteral("°@"));
        }
        items.push_back(std::move(item));
    }
    RichDocument document;
    document.insert(0, std::move(items));
    return document;
}

} // namespace benchdoc
