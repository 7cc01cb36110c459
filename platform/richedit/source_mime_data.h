#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QString>

// What the source editor puts on the clipboard: its RTF under the names of RTF (platform
// clipboard names in source_object_clipboard.h) and plain text beside it. The plain text is
// made from the RTF only when someone asks for it: a copy of a long document is pasted as RTF,
// and its text would cost as much again.
class SourceMimeData : public QMimeData {
    Q_OBJECT
public:
    explicit SourceMimeData(QByteArray rtf);

    bool hasFormat(const QString& mimeType) const override;
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QByteArray m_rtf;
    mutable QString m_text;
    mutable bool m_textMade = false;
};
