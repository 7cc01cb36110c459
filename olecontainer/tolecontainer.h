#pragma once

#include "olecontainer/tcreateinfo.h"
#include "platform/ole/ole_object.h"
#include "olecontainer/toleform.h"
#include "platform/richview/rich_control.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QIODevice;
class QMimeData;

enum TAutoActivate { aaManual, aaGetFocus, aaDoubleClick };
enum TBorderStyle { bsNone, bsSingle };
enum TSizeMode { smClip, smCenter, smScale, smStretch, smAutoSize };

// A control holding one embedded object: its storage in memory, its picture, and the object's
// streaming as the binary property "Data" inside a rich document. All calls on the
// user-interface thread.
//
// The object is the OLE stand-in's (platform/ole): there are no servers, so the object is never
// activated, lists no verbs and cannot run one. Errors are PlatformError with the user's text.
class TOleContainer : public QWidget, public RichControl {
    Q_OBJECT
public:
    // Unit start: reads the screen's pixels per logical inch (once, at the first container;
    // later calls keep them). 96 when there is no screen.
    static void initializeUnit();
    static int pixelsPerInchX();
    static int pixelsPerInchY();
    // The object container's class in the ClassRegistry, done at start before any document is
    // read. Needs no application object (it may run during static initialisation).
    static void registerClass();

    // A new, empty container: 121 x 121 pixels, tab stop on, parent colour off.
    explicit TOleContainer(QWidget* parent = nullptr);
    ~TOleContainer() override;

    // --- published properties, in declaration order (streamed when not at their default) ---
    bool AllowInPlace() const { return m_allowInPlace; }
    void setAllowInPlace(bool value) { m_allowInPlace = value; }
    bool AllowActiveDoc() const { return m_allowActiveDoc; }
    void setAllowActiveDoc(bool value) { m_allowActiveDoc = value; }
    TAutoActivate AutoActivate() const { return m_autoActivate; }
    void setAutoActivate(TAutoActivate value) { m_autoActivate = value; }
    bool AutoVerbMenu() const { return m_autoVerbMenu; }
    void setAutoVerbMenu(bool value) { m_autoVerbMenu = value; }
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(TBorderStyle value);
    bool CopyOnSave() const { return m_copyOnSave; }
    void setCopyOnSave(bool value) { m_copyOnSave = value; }
    // Never streamed. Setting a new value needs an object.
    bool Iconic() const { return m_drawAspect == 4; }
    void setIconic(bool value);
    bool OldStreamFormat() const { return m_oldStreamFormat; }
    void setOldStreamFormat(bool value) { m_oldStreamFormat = value; }
    TSizeMode SizeMode() const { return m_sizeMode; }
    void setSizeMode(TSizeMode value);
    // Taken over from the control classes.
    QString Caption() const { return m_caption; }
    void setCaption(const QString& value) { m_caption = value; }
    bool Ctl3D() const { return m_ctl3D; }
    void setCtl3D(bool value);
    bool ParentColor() const { return m_parentColor; }
    void setParentColor(bool value) { m_parentColor = value; }
    bool TabStop() const { return m_tabStop; }
    void setTabStop(bool value);
    std::int64_t Tag() const { return m_tag; }
    void setTag(std::int64_t value) { m_tag = value; }
    // Visible is the control's own wish; a container without a parent never opens a window.
    bool Visible() const { return m_visible; }
    void setVisible(bool visible) override;

    std::function<void()> OnResize;
    std::function<void(TOleContainer&, const QRect& bounds)> OnObjectMove;
    std::function<void()> OnActivate;
    std::function<void()> OnDeactivate;

    // --- operations ---
    // True when the clipboard holds data from which an embedded object or a link can be made.
    static bool ClipboardHasObject();
    // Makes the object from the clipboard (nothing when ClipboardHasObject is false).
    void PasteObject();
    // Leaves the container empty on any error, which is raised again.
    void CreateObject(const TCreateInfo& info);
    void DestroyObject();
    void RefreshView();
    void FitToObject();
    // The object's verbs; needs an object.
    QList<OleObject::Verb> ObjectVerbs();
    // Runs a verb (> 0: index into ObjectVerbs; -65536: the primary verb); needs an object.
    void ExecuteVerb(int verb);
    // Writes the "Data" format; needs an object.
    void SaveData(QIODevice& stream);
    // Replaces the object by the one in a "Data" stream; leaves the container empty on errors.
    void LoadData(QIODevice& stream);

    // --- inner state ---
    bool hasObject() const { return m_oleObject != nullptr; }
    const OleObject* oleObject() const { return m_oleObject.get(); }
    // The compound-file image of the object's storage (empty when there is none).
    QByteArray storageImage() const { return m_storage; }
    std::int32_t DrawAspect() const { return m_drawAspect; }
    QSize ViewSize() const { return m_viewSize; } // HIMETRIC
    bool Modified() const { return m_modified; }
    void setModified(bool value) { m_modified = value; }
    bool ModifiedSinceSave() const { return m_modifiedSinceSave; }
    TOleForm* DocForm() const { return m_docForm.data(); }
    TOleForm* FrameForm() const { return m_frameForm.data(); }
    // 0 for bsNone; for bsSingle 2 with Ctl3D, else 1.
    int borderWidth() const;

    // --- RichControl ---
    QString className() const override { return QStringLiteral("TOleContainer"); }
    QWidget* widget() override { return this; }
    void writeProperties(ComponentWriter& writer) const override;
    void readProperties(ComponentReader& reader) override;

    // Application-wide handler for errors of user actions on a container (a double click
    // running a verb); the program shows them through its default error handling.
    static void setErrorHandler(std::function<void(const QString&)> handler);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The "Data" stream of the held object: header and storage image.
    QByteArray dataBytes() const;
    void attachObject();
    void detachForms();
    void switchAspect(std::int32_t aspect, const std::optional<OlePicture>& icon);
    void markChanged();
    void runUserVerb(int verb);
    QWidget* holdingWindow() const;

    bool m_allowInPlace = true;
    bool m_allowActiveDoc = true;
    TAutoActivate m_autoActivate = aaDoubleClick;
    bool m_autoVerbMenu = true;
    TBorderStyle m_borderStyle = bsSingle;
    bool m_copyOnSave = true;
    bool m_oldStreamFormat = false;
    TSizeMode m_sizeMode = smClip;
    QString m_caption;
    bool m_ctl3D = true;
    bool m_parentColor = false;
    bool m_tabStop = true;
    std::int64_t m_tag = 0;
    bool m_visible = true;

    std::unique_ptr<OleObject> m_oleObject;
    QByteArray m_storage; // the memory block holding the compound file
    std::int32_t m_drawAspect = 1;
    QSize m_viewSize;
    bool m_modified = false;
    bool m_modifiedSinceSave = false;
    bool m_loading = false;       // being read from a stream
    bool m_attachPending = false; // read without a holding window; attached once it has one
    QPointer<TOleForm> m_docForm;
    QPointer<TOleForm> m_frameForm;
    QList<OleObject::Verb> m_verbs;
    bool m_verbsBuilt = false;
};
