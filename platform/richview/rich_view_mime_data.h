#pragma once

#include "platform/richview/rich_document.h"
#include "platform/richview/rv_style.h"

#include <QMimeData>

// The clipboard content of a copy: our own format made at once, RTF and plain text made only
// when someone asks for them. A paste into one of our editors reads the own format, so the
// costly RTF of a long range is never built for it; other programs still get it on request.
class RichViewMimeData : public QMimeData {
    Q_OBJECT
public:
    RichViewMimeData(QByteArray ownFormat, RichDocument fragment, const RVStyle& style);

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QByteArray m_ownFormat;
    RichDocument m_fragment;
    RVStyle m_style;
    mutable QByteArray m_rtf; // made on first request
    mutable bool m_rtfMade = false;
};
