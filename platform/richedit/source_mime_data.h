#pragma once

#include "platform/rtf/rtf_event_source.h"

#include <QByteArray>
#include <QMimeData>
#include <QPointer>
#include <QString>
#include <QTextDocumentFragment>

#include <memory>

class QTextDocument;

// What the source editor puts on the clipboard: its RTF under the names of RTF (platform
// clipboard names in source_object_clipboard.h) and plain text beside it. Neither is made when
// the copy is: the RTF when someone asks for it (another program, a paste that reads bytes),
// the plain text when someone asks for that. A paste in this process takes the content's
// events instead (RtfEventSource), which give what the RTF would.
//
// A copy of a part owns that part (as a document made from the copied fragment when first
// needed). A copy of the whole document refers to the live document:
// the editor settles it (settle()) before anything changes or deletes the document, which
// makes the RTF then. Should the document change without that, the entry gives no RTF and no
// events rather than the changed content (and asserts in debug builds).
class SourceMimeData : public QMimeData, public RtfEventSource {
    Q_OBJECT
public:
    // The copy of a part.
    explicit SourceMimeData(const QTextDocumentFragment& part);
    // The copy of the whole live document, which must outlive the entry or settle it first.
    explicit SourceMimeData(const QTextDocument& live);
    ~SourceMimeData() override;

    // The names the RTF goes under on the clipboard, the platform's own first.
    static const QStringList& rtfNames();

    // Makes the RTF of a live document now and lets go of it; nothing for a part or an entry
    // settled before.
    void settle();
    bool refersToLiveDocument() const { return m_live != nullptr; }
    // While the editor gives the document another layout, which Qt announces as a change of
    // its whole content, that announcement is not taken for one.
    void setRelayingOut(bool relayingOut) { m_relayingOut = relayingOut; }

    bool hasFormat(const QString& mimeType) const override;
    QStringList formats() const override;

    bool canTell() const override;
    void tell(RtfBuilder& builder) const override;
    qsizetype sizeHint() const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    // The document the content is read from, or null once settled (or gone).
    const QTextDocument* document() const;
    bool isRtfName(const QString& mimeType) const;
    const QByteArray& rtf() const;

    QTextDocumentFragment m_fragment;
    mutable std::unique_ptr<QTextDocument> m_part; // made from m_fragment
    bool m_isPart = false;
    QPointer<const QTextDocument> m_live;
    bool m_changed = false; // the live document changed before it was settled
    bool m_relayingOut = false;
    mutable QByteArray m_rtf;
    mutable bool m_rtfMade = false;
    mutable QString m_text;
    mutable bool m_textMade = false;
};
