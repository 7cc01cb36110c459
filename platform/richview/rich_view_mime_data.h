#pragma once

#include "platform/richview/rich_document.h"
#include "platform/richview/rv_style.h"
#include "platform/richview/rvf_format.h"

#include <QMimeData>

// The clipboard content of a copy: the copied fragment with its style sheet, from which our
// own format, RTF and plain text are made when someone asks for them. A paste into one of our
// editors in this process takes a copy of the fragment itself, which is what reading the own
// format back would give; other programs still get every format on request.
class RichViewMimeData : public QMimeData {
    Q_OBJECT
public:
    RichViewMimeData(RichDocument fragment, const RVStyle& style, RVFOptions ownFormatOptions);

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

    const RichDocument& fragment() const { return m_fragment; }
    const RVStyle& style() const { return m_style; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    RichDocument m_fragment;
    RVStyle m_style;
    RVFOptions m_ownFormatOptions;
    mutable QByteArray m_ownFormat; // made on first request
    mutable bool m_ownFormatMade = false;
    mutable QByteArray m_rtf; // made on first request
    mutable bool m_rtfMade = false;
};
