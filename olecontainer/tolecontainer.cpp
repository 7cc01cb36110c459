/*
 * A widget that holds one embedded OLE object, paints it and stores it as the binary property
 * "Data". CreateObject and LoadData first empty the container, then take the object and its
 * storage bytes, attach it to the form of the holding window and refresh the view; if a step
 * fails, the container stays empty. Mouse, keyboard, focus and context menu reach the object
 * through runUserVerb. While readProperties runs, m_loading holds back change marks, automatic
 * sizing and the resize callback, and lets an object wait for its window.
 */
#include "olecontainer/tolecontainer.h"

#include "olecontainer/ole_data_format.h"
#include "olecontainer/toleform.h"
#include "platform/ole/compound_file.h"
#include "platform/ole/himetric.h"
#include "platform/ole/ole_clipboard.h"
#include "platform/ole/ole_error.h"
#include "platform/richview/component_stream.h"
#include "platform/richview/rv_style.h"
#include "platform/ui/platform_error.h"

#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIODevice>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QtEndian>
#include <qdrawutil.h>

#include <cmath>

namespace {

using OleDataFormat::kHeaderSize;
using OleDataFormat::kSignature;
constexpr qint64 kReadChunk = qint64{64} * 1024;
// A second number for the primary verb; ExecuteVerb turns it into 0 before the object sees it.
constexpr int kPrimaryVerbAlias = -65536;

// Screen resolution shared by all containers; 0 means not yet determined, see initializeUnit.
int g_pixelsPerInchX = 0;
int g_pixelsPerInchY = 0;
std::function<void(const QString&)> g_errorHandler;

// Marks the container as being read from a stream for the scope's lifetime.
class LoadingScope {
public:
    // The previous value is restored rather than false, so nested scopes work, and the destructor
    // does it even when reading throws.
    explicit LoadingScope(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~LoadingScope() { m_flag = m_previous; }
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;

private:
    bool& m_flag;
    bool m_previous;
};

[[noreturn]] void raiseInvalidProperty()
{
    throw PlatformError(QStringLiteral("Ungültiger Eigenschaftswert"));
}

// The typed readers below refuse a property whose stored type differs, without converting it: the
// number 1 is not accepted for a boolean.
bool boolValue(const ComponentProperty& property)
{
    if (const bool* value = std::get_if<bool>(&property.value))
        return *value;
    raiseInvalidProperty();
}

std::int64_t intValue(const ComponentProperty& property)
{
    if (const std::int64_t* value = std::get_if<std::int64_t>(&property.value))
        return *value;
    raiseInvalidProperty();
}

int coordinateValue(const ComponentProperty& property)
{
    const std::int64_t value = intValue(property);
    // Limits positions and sizes to what Qt allows for a widget, so that the 64-bit number from
    // the document fits an int. With a limit of 16777215, a stored 20000000 becomes 16777215.
    constexpr std::int64_t kLimit = QWIDGETSIZE_MAX;
    return int(std::clamp<std::int64_t>(value, -kLimit, kLimit));
}

QString stringValue(const ComponentProperty& property)
{
    if (const QString* value = std::get_if<QString>(&property.value))
        return *value;
    raiseInvalidProperty();
}

// Turns an identifier into an enum value by its position in names, so "bsSingle" at index 1 gives
// TBorderStyle(1). The comparison is exact, and an unknown name is an invalid property.
template <typename Enum, std::size_t N>
Enum identValue(const ComponentProperty& property, const std::array<const char*, N>& names)
{
    const QString ident = stringValue(property);
    for (std::size_t i = 0; i < N; ++i)
        if (ident == QLatin1String(names[i]))
            return Enum(i);
    raiseInvalidProperty();
}

// The order must match the enum values: identValue reads by position and writeProperties indexes
// these arrays with the enum.
constexpr std::array<const char*, 3> kAutoActivateNames = {"aaManual", "aaGetFocus", "aaDoubleClick"};
constexpr std::array<const char*, 2> kBorderStyleNames = {"bsNone", "bsSingle"};
constexpr std::array<const char*, 5> kSizeModeNames = {"smClip", "smCenter", "smScale", "smStretch", "smAutoSize"};

void writeAll(QIODevice& stream, const QByteArray& bytes)
{
    if (stream.write(bytes) != bytes.size())
        throw PlatformError(QStringLiteral("Stream-Schreibfehler"));
}

// Reads up to n bytes, never allocating more than the stream delivers.
QByteArray readUpTo(QIODevice& stream, quint64 n)
{
    QByteArray bytes;
    while (quint64(bytes.size()) < n) {
        // A size claimed by a header may be far larger than the data, so memory grows with what
        // arrives. For n = 100000 the requests are 65536 and then 34464 bytes if the stream
        // delivers them in full.
        const qint64 want = qint64(std::min<quint64>(n - quint64(bytes.size()), quint64(kReadChunk)));
        const QByteArray chunk = stream.read(want);
        // End of data and a read error both end the loop; callers notice by the short result.
        if (chunk.isEmpty())
            break;
        bytes.append(chunk);
    }
    return bytes;
}

const QImage& placeholderPicture()
{
    // Made on first use and then shared by all containers.
    static const QImage picture = RVStyle().invalidPicture();
    return picture;
}

} // namespace

// Determines the resolution once. Without an application object or a screen it settles on 96, and
// later calls keep whatever the first one found.
void TOleContainer::initializeUnit()
{
    if (g_pixelsPerInchX > 0)
        return;
    g_pixelsPerInchX = 96;
    g_pixelsPerInchY = 96;
    if (QGuiApplication::instance()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // At least 1, because a positive value is what marks the resolution as known in the
            // test at the top.
            g_pixelsPerInchX = std::max(1, int(std::lround(screen->logicalDotsPerInchX())));
            g_pixelsPerInchY = std::max(1, int(std::lround(screen->logicalDotsPerInchY())));
        }
    }
}

int TOleContainer::pixelsPerInchX()
{
    initializeUnit();
    return g_pixelsPerInchX;
}

int TOleContainer::pixelsPerInchY()
{
    initializeUnit();
    return g_pixelsPerInchY;
}

void TOleContainer::registerClass()
{
    // The factory makes containers without a parent. One that reads its object in that state has
    // no window to attach to yet, which is what m_attachPending is for.
    ClassRegistry::registerClass(QStringLiteral("TOleContainer"), [] { return std::make_unique<TOleContainer>(); });
}

// One handler serves all containers; an empty function turns reporting off.
void TOleContainer::setErrorHandler(std::function<void(const QString&)> handler)
{
    g_errorHandler = std::move(handler);
}

TOleContainer::TOleContainer(QWidget* parent) : QWidget(parent)
{
    initializeUnit();
    resize(121, 121);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StaticContents);
    // A new widget posts itself a polish request. Containers in documents that are never shown
    // (copies on the clipboard, the task and solution editors, all of them headless, where no
    // event loop runs) keep theirs waiting, and every widget destroyed with an event waiting
    // searches all waiting events: thousands of containers cost the square of their number. A
    // container polishes itself when it is shown.
    QCoreApplication::removePostedEvents(this, QEvent::PolishRequest);
}

// Goes through DestroyObject so that the forms are told to drop this container before it is gone.
TOleContainer::~TOleContainer()
{
    DestroyObject();
}

// --- properties ---

void TOleContainer::setBorderStyle(TBorderStyle value)
{
    if (value == m_borderStyle)
        return;
    m_borderStyle = value;
    FitToObject();
    update();
}

void TOleContainer::setSizeMode(TSizeMode value)
{
    if (value == m_sizeMode)
        return;
    m_sizeMode = value;
    FitToObject();
    update();
}

void TOleContainer::setCtl3D(bool value)
{
    if (value == m_ctl3D)
        return;
    m_ctl3D = value;
    // Without a border, borderWidth is 0 whatever Ctl3D says, so neither size nor picture changes.
    if (m_borderStyle == bsSingle) {
        FitToObject();
        update();
    }
}

void TOleContainer::setTabStop(bool value)
{
    m_tabStop = value;
    // Without a tab stop the container can still take the focus by a mouse click.
    setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
}

void TOleContainer::setVisible(bool visible)
{
    // The wish is recorded even when the widget itself stays hidden, since writeProperties stores
    // m_visible.
    m_visible = visible;
    // A container without a parent stays a hidden object rather than a window of its own.
    if (!visible || parentWidget())
        QWidget::setVisible(visible);
}

void TOleContainer::setIconic(bool value)
{
    // Setting the present value again is accepted on an empty container; a change needs an object.
    if (value == Iconic())
        return;
    if (!m_oleObject)
        OleError::raiseEmptyContainer();
    switchAspect(value ? 4 : 1, std::nullopt);
}

// Width of the border on one side, in pixels. FitToObject adds it twice and paintEvent insets the
// client area by it.
int TOleContainer::borderWidth() const
{
    if (m_borderStyle == bsNone)
        return 0;
    return m_ctl3D ? 2 : 1;
}

// --- objects ---

bool TOleContainer::ClipboardHasObject()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    // A link offered alone counts as an object too.
    return OleClipboard::canCreateFromData(data) || OleClipboard::canCreateLinkFromData(data);
}

// Embeds the clipboard's object, and does nothing when there is none. The old object is given up
// only in CreateObject, so it survives the early exits here.
void TOleContainer::PasteObject()
{
    if (!ClipboardHasObject())
        return;
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    if (!clip)
        throw PlatformError(QStringLiteral("Die Zwischenablage kann nicht geöffnet werden."));
    TCreateInfo info;
    info.CreateKind = 3;
    info.DataObject = clip;
    // When the source was shown as an icon, its icon picture is taken along so that the pasted
    // object looks the same.
    if (const auto descriptor = OleClipboard::descriptor(*clip); descriptor && descriptor->drawAspect == 4)
        info.ShowAsIcon = true;
    if (info.ShowAsIcon)
        info.IconPicture = OleClipboard::presentation(*clip, 4);
    CreateObject(info);
}

// Replaces the present object. The old one is destroyed first and does not come back if creation
// fails, for instance with one of the kinds that need a server.
void TOleContainer::CreateObject(const TCreateInfo& info)
{
    DestroyObject();
    try {
        std::unique_ptr<OleObject> object;
        switch (info.CreateKind) {
        case 1:
            object = OleObject::createFromFile(info.FileName);
            break;
        case 3:
            if (!info.DataObject)
                OleError::raise(OleFailure::InvalidFormat);
            object = OleObject::createFromData(*info.DataObject);
            break;
        default: // new objects and links need the class's server
            OleError::raise(OleFailure::ClassNotRegistered);
        }
        m_storage = object->storage();
        m_oleObject = std::move(object);
        // DestroyObject leaves the aspect alone, so an icon aspect from the previous object has to
        // be reset before switchAspect compares against it.
        m_drawAspect = 1;
        attachObject();
        // The new object first takes the container's present size, converted from pixels; under
        // smAutoSize the container then follows the extent the object reports.
        m_oleObject->setExtent(1, QSize(Himetric::fromPixels(width(), pixelsPerInchX()),
                                       Himetric::fromPixels(height(), pixelsPerInchY())));
        switchAspect(info.ShowAsIcon ? 4 : 1, info.IconPicture);
        RefreshView();
    } catch (...) {
        DestroyObject();
        throw;
    }
}

// Empties the container and may be called when it is empty already. The change mark is set only if
// there was an object, and not while loading. Clearing the verb cache matters because the next
// object has verbs of its own.
void TOleContainer::DestroyObject()
{
    if (m_oleObject) {
        update();
        markChanged();
    }
    m_oleObject.reset();
    m_storage.clear();
    m_verbs.clear();
    m_verbsBuilt = false;
    m_attachPending = false;
    detachForms();
}

QWidget* TOleContainer::holdingWindow() const
{
    // For a widget without a parent, window() returns the widget itself, which is no holder.
    return parentWidget() ? window() : nullptr;
}

// Registers the container with the form of its window. Without a window this is an error, except
// while properties are being read: then m_attachPending is set and event finishes the job after a
// parent change.
void TOleContainer::attachObject()
{
    QWidget* holder = holdingWindow();
    if (!holder) {
        // A container read from a document gets its window when the document is shown.
        if (m_loading) {
            m_attachPending = true;
            return;
        }
        throw PlatformError(QStringLiteral("Element '%1' hat kein übergeordnetes Fenster").arg(objectName()));
    }
    m_attachPending = false;
    TOleForm* form = TOleForm::of(holder);
    // After a move to another window the old form must let go before the new one is stored.
    if (m_docForm && m_docForm != form)
        detachForms();
    m_docForm = form;
    m_frameForm = form;
    form->attach(this);
}

void TOleContainer::detachForms()
{
    if (m_frameForm)
        m_frameForm->detach(this);
    // attachObject sets both pointers to the same form, and this test keeps that form from being
    // told twice.
    if (m_docForm && m_docForm != m_frameForm)
        m_docForm->detach(this);
    m_docForm.clear();
    m_frameForm.clear();
}

// Changes between content (1) and icon (4). A given icon replaces the object's icon picture;
// without one, an existing icon picture is kept, and an empty one is set if the object has none.
void TOleContainer::switchAspect(std::int32_t aspect, const std::optional<OlePicture>& icon)
{
    if (aspect != m_drawAspect) {
        if (aspect == 4 && (icon || m_oleObject->picture(4).isEmpty()))
            m_oleObject->setIconPicture(icon ? *icon : OlePicture());
        m_drawAspect = aspect;
    } else if (aspect == 4 && icon) {
        m_oleObject->setIconPicture(*icon);
    }
    RefreshView();
}

void TOleContainer::RefreshView()
{
    if (m_oleObject) {
        // An object that reports no extent for this aspect leaves the previous view size in place.
        if (const auto extent = m_oleObject->extent(m_drawAspect)) {
            m_viewSize = *extent;
            FitToObject();
        }
    }
    update();
    markChanged();
}

void TOleContainer::FitToObject()
{
    // While loading, the bounds from the document must win, so the container is not fitted then.
    // An empty view size would shrink it to its border.
    if (m_sizeMode != smAutoSize || !m_oleObject || m_loading || m_viewSize.isEmpty())
        return;
    const int border = 2 * borderWidth();
    // The position stays and the size becomes the view plus both borders: a view of 100 by 50
    // pixels with a 3D border gives 104 by 54.
    setGeometry(x(), y(), Himetric::toPixels(m_viewSize.width(), pixelsPerInchX()) + border,
        Himetric::toPixels(m_viewSize.height(), pixelsPerInchY()) + border);
}

void TOleContainer::markChanged()
{
    if (m_loading)
        return;
    // Two flags, because SaveData clears m_modifiedSinceSave and leaves m_modified set.
    m_modified = true;
    m_modifiedSinceSave = true;
}

// --- verbs ---

QList<OleObject::Verb> TOleContainer::ObjectVerbs()
{
    if (!m_oleObject)
        OleError::raiseEmptyContainer();
    if (!m_verbsBuilt) {
        m_verbs.clear();
        for (const OleObject::Verb& verb : m_oleObject->verbs()) {
            // The list ends at the first negative verb, and what follows it is dropped too: verbs
            // 0, 1, -1, 2 give 0 and 1.
            if (verb.verb < 0)
                break;
            m_verbs.append(verb);
        }
        m_verbsBuilt = true;
    }
    return m_verbs;
}

// A positive argument is a position in ObjectVerbs, not a verb number: if the list holds verbs 0
// and 2, ExecuteVerb(1) runs verb 2. Zero and negative numbers go to the object as they are, apart
// from the alias.
void TOleContainer::ExecuteVerb(int verb)
{
    if (!m_oleObject)
        OleError::raiseEmptyContainer();
    if (verb > 0) {
        const QList<OleObject::Verb> verbs = ObjectVerbs();
        if (verb >= verbs.size())
            throw PlatformError(QStringLiteral("Ungültiges Objekt-Verb"));
        verb = verbs[verb].verb;
    } else if (verb == kPrimaryVerbAlias) {
        verb = 0;
    }
    m_oleObject->doVerb(verb);
}

// Used by the event handlers, since exceptions must not travel through Qt's event loop. A
// PlatformError goes to the error handler, or is dropped when none is set.
void TOleContainer::runUserVerb(int verb)
{
    try {
        ExecuteVerb(verb);
    } catch (const PlatformError& error) {
        if (g_errorHandler)
            g_errorHandler(error.message());
    }
}

// --- "Data" ---

void TOleContainer::SaveData(QIODevice& stream)
{
    if (!m_oleObject)
        OleError::raiseEmptyContainer();
    if (m_modifiedSinceSave) {
        // The stand-in's object changes nothing in its storage; saving it is taking it over.
        m_storage = m_oleObject->storage();
        // The flag describes m_storage, not the stream, so it is cleared before the write and
        // stays cleared if the write fails.
        m_modifiedSinceSave = false;
    }
    writeAll(stream, dataBytes());
}

// Builds the 12-byte header and the storage image behind it. An object in content aspect with 5000
// storage bytes starts with 42 44 4F 43, 01 00 00 00, 88 13 00 00.
QByteArray TOleContainer::dataBytes() const
{
    if (!m_oleObject)
        OleError::raiseEmptyContainer();
    QByteArray image;
    if (m_copyOnSave) {
        // A copy of the whole storage, checked as a copy through the storage would be. The flat
        // image goes byte for byte: the importing product recreates the object from exactly the
        // bytes that came. The bytes never change in place, so the copy may share them.
        image = OleObject::checkedStorage(m_storage);
    } else {
        image = m_storage;
    }
    QByteArray header(kHeaderSize, '\0');
    if (m_oldStreamFormat) {
        const QRect bounds = geometry();
        qToLittleEndian<qint16>(qint16(bounds.left()), header.data());
        qToLittleEndian<qint16>(qint16(bounds.top()), header.data() + 2);
        // The right and bottom edges are exclusive here: left 10 and width 121 give 131, where
        // QRect::right() would give 130.
        qToLittleEndian<qint16>(qint16(bounds.left() + bounds.width()), header.data() + 4);
        qToLittleEndian<qint16>(qint16(bounds.top() + bounds.height()), header.data() + 6);
    } else {
        qToLittleEndian<quint32>(kSignature, header.data());
        qToLittleEndian<qint32>(m_drawAspect, header.data() + OleDataFormat::kAspectOffset);
    }
    qToLittleEndian<quint32>(quint32(image.size()), header.data() + OleDataFormat::kSizeOffset);
    return header + image;
}

// Reads what dataBytes writes. The present object is gone even if the header proves unreadable.
// Called outside readProperties it needs a holding window and marks the container as changed.
void TOleContainer::LoadData(QIODevice& stream)
{
    DestroyObject();
    const QByteArray header = readUpTo(stream, kHeaderSize);
    if (header.size() < kHeaderSize)
        throw PlatformError(QStringLiteral("Stream-Lesefehler"));
    // The old layout starts with bounds instead of a signature, so with OldStreamFormat set any
    // first four bytes are accepted.
    if (qFromLittleEndian<quint32>(header.constData()) != kSignature && !m_oldStreamFormat)
        throw PlatformError(QStringLiteral("Ungültiges Stream-Format"));
    // The size stands at the same offset in both layouts.
    const quint32 size = qFromLittleEndian<quint32>(header.constData() + OleDataFormat::kSizeOffset);
    try {
        // A stream that ends early leaves a shorter image, which the storage check refuses.
        const QByteArray image = readUpTo(stream, size);
        // Members are set only after the image has loaded.
        std::unique_ptr<OleObject> object = OleObject::load(image);
        m_storage = object->storage();
        m_oleObject = std::move(object);
        // Only the icon aspect is taken as such; in the old layout these bytes are the right
        // and bottom of the bounds, which then give the content aspect.
        m_drawAspect = qFromLittleEndian<qint32>(header.constData() + OleDataFormat::kAspectOffset) == OleDataFormat::kIconAspect
            ? OleDataFormat::kIconAspect
            : OleDataFormat::kContentAspect;
        attachObject();
        RefreshView();
    } catch (...) {
        DestroyObject();
        throw;
    }
}

// --- streaming ---

void TOleContainer::writeProperties(ComponentWriter& writer) const
{
    // Position and size are written unconditionally, most other properties only when they differ
    // from the value a reader would otherwise assume. A changed default in the class would
    // therefore change the meaning of stored documents.
    const QRect bounds = geometry();
    if (m_tag != 0)
        writer.writeInteger(QStringLiteral("Tag"), m_tag);
    writer.writeInteger(QStringLiteral("Left"), bounds.x());
    writer.writeInteger(QStringLiteral("Top"), bounds.y());
    writer.writeInteger(QStringLiteral("Width"), bounds.width());
    writer.writeInteger(QStringLiteral("Height"), bounds.height());
    if (!m_allowInPlace)
        writer.writeBool(QStringLiteral("AllowInPlace"), false);
    if (!m_allowActiveDoc)
        writer.writeBool(QStringLiteral("AllowActiveDoc"), false);
    if (m_autoActivate != aaDoubleClick)
        writer.writeIdent(QStringLiteral("AutoActivate"), QLatin1String(kAutoActivateNames[m_autoActivate]));
    if (!m_autoVerbMenu)
        writer.writeBool(QStringLiteral("AutoVerbMenu"), false);
    if (m_borderStyle != bsSingle)
        writer.writeIdent(QStringLiteral("BorderStyle"), QLatin1String(kBorderStyleNames[m_borderStyle]));
    if (!m_copyOnSave)
        writer.writeBool(QStringLiteral("CopyOnSave"), false);
    if (m_oldStreamFormat)
        writer.writeBool(QStringLiteral("OldStreamFormat"), true);
    if (m_sizeMode != smClip)
        writer.writeIdent(QStringLiteral("SizeMode"), QLatin1String(kSizeModeNames[m_sizeMode]));
    if (!m_caption.isEmpty())
        writer.writeString(QStringLiteral("Caption"), m_caption);
    if (!m_ctl3D)
        writer.writeBool(QStringLiteral("Ctl3D"), false);
    if (m_parentColor)
        writer.writeBool(QStringLiteral("ParentColor"), true);
    if (!m_tabStop)
        writer.writeBool(QStringLiteral("TabStop"), false);
    if (!m_visible)
        writer.writeBool(QStringLiteral("Visible"), false);
    // Data comes last because LoadData depends on OldStreamFormat, which must have been read by
    // then.
    if (m_oleObject)
        writer.writeBinary(QStringLiteral("Data"), dataBytes());
}

void TOleContainer::readProperties(ComponentReader& reader)
{
    // Covers the final setGeometry as well as the property loop.
    LoadingScope loading(m_loading);
    // Bounds are collected and applied in one step. Moving an edge keeps the size and setting a
    // size keeps the top left corner, so the four properties may come in any order; a missing one
    // keeps the present value.
    QRect bounds = geometry();
    for (const ComponentProperty& property : reader.properties()) {
        const QString& name = property.name;
        if (name == QLatin1String("Tag"))
            m_tag = intValue(property);
        else if (name == QLatin1String("Left"))
            bounds.moveLeft(coordinateValue(property));
        else if (name == QLatin1String("Top"))
            bounds.moveTop(coordinateValue(property));
        else if (name == QLatin1String("Width"))
            bounds.setWidth(std::max(0, coordinateValue(property)));
        else if (name == QLatin1String("Height"))
            bounds.setHeight(std::max(0, coordinateValue(property)));
        else if (name == QLatin1String("AllowInPlace"))
            m_allowInPlace = boolValue(property);
        else if (name == QLatin1String("AllowActiveDoc"))
            m_allowActiveDoc = boolValue(property);
        else if (name == QLatin1String("AutoActivate"))
            m_autoActivate = identValue<TAutoActivate>(property, kAutoActivateNames);
        else if (name == QLatin1String("AutoVerbMenu"))
            m_autoVerbMenu = boolValue(property);
        else if (name == QLatin1String("BorderStyle"))
            m_borderStyle = identValue<TBorderStyle>(property, kBorderStyleNames);
        else if (name == QLatin1String("CopyOnSave"))
            m_copyOnSave = boolValue(property);
        else if (name == QLatin1String("OldStreamFormat"))
            m_oldStreamFormat = boolValue(property);
        else if (name == QLatin1String("SizeMode"))
            m_sizeMode = identValue<TSizeMode>(property, kSizeModeNames);
        else if (name == QLatin1String("Caption"))
            m_caption = stringValue(property);
        else if (name == QLatin1String("Ctl3D"))
            m_ctl3D = boolValue(property);
        else if (name == QLatin1String("ParentColor"))
            m_parentColor = boolValue(property);
        else if (name == QLatin1String("TabStop"))
            setTabStop(boolValue(property));
        else if (name == QLatin1String("Visible"))
            setVisible(boolValue(property));
        else if (name == QLatin1String("Data")) {
            const QByteArray* bytes = std::get_if<QByteArray>(&property.value);
            if (!bytes)
                raiseInvalidProperty();
            QBuffer buffer;
            buffer.setData(*bytes);
            buffer.open(QIODevice::ReadOnly);
            // Errors from the object data pass on to the caller; properties set before this point
            // keep their new values.
            LoadData(buffer);
        }
        // Properties of other versions are skipped.
    }
    setGeometry(bounds);
}

// --- window ---

bool TOleContainer::event(QEvent* event)
{
    // Completes the attachment that attachObject put off while the container had no window.
    if (event->type() == QEvent::ParentChange && m_attachPending && m_oleObject && holdingWindow()) {
        try {
            attachObject();
        } catch (const PlatformError&) {
            // A later parent change tries again.
        }
    }
    return QWidget::event(event);
}

void TOleContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Bounds set by a document are not reported as a resize by the user of the class.
    if (!m_loading && OnResize)
        OnResize();
}

void TOleContainer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    // The parent's window colour is used only if there is a parent to ask.
    painter.fillRect(client, m_parentColor && parentWidget() ? parentWidget()->palette().color(QPalette::Window)
                                                              : palette().color(QPalette::Base));
    QRect c = client;
    if (m_borderStyle == bsSingle) {
        if (m_ctl3D)
            qDrawWinPanel(&painter, c, palette(), true);
        else
            qDrawPlainRect(&painter, c, palette().color(QPalette::WindowText), 1);
        const int border = borderWidth();
        c.adjust(border, border, -border, -border);
    }
    if (m_oleObject) {
        // 64-bit numbers keep the products below from overflowing.
        qint64 w = Himetric::toPixels(m_viewSize.width(), pixelsPerInchX());
        qint64 h = Himetric::toPixels(m_viewSize.height(), pixelsPerInchY());
        const qint64 bigW = c.width();
        const qint64 bigH = c.height();
        if (m_drawAspect == 1 && m_sizeMode == smScale && w > 0 && h > 0) {
            // Compares the proportions without dividing: the tighter side fills the area and the
            // other follows. In an area of 100 by 100, an object of 100 by 200 becomes 50 by 100
            // and one of 200 by 100 becomes 100 by 50. Smaller objects are enlarged the same way.
            if (bigW * h > bigH * w) {
                w = w * bigH / h;
                h = bigH;
            } else {
                h = h * bigW / w;
                w = bigW;
            }
        }
        QRect target;
        // An icon keeps its own size in every size mode, because the scaling above applies to the
        // content aspect alone.
        if (m_drawAspect == 4 || m_sizeMode == smCenter || m_sizeMode == smScale) {
            target = QRect(int((bigW - w) / 2), int((bigH - h) / 2), int(w), int(h));
        } else if (m_sizeMode == smClip) {
            // The object keeps its full size and starts at the top left; the clip keeps it from
            // painting over the border.
            target = QRect(c.left(), c.top(), int(w), int(h));
            painter.setClipRect(c);
        } else {
            // Left over are smStretch and smAutoSize, which fill the area without regard to
            // proportions.
            target = QRect(c.left(), c.top(), int(bigW), int(bigH));
        }
        // An object that cannot draw itself is shown by the placeholder, in the middle of its
        // target and cut down to the target's width and height where it is larger.
        if (!m_oleObject->draw(painter, target, m_drawAspect)) {
            const QImage& placeholder = placeholderPicture();
            if (!placeholder.isNull()) {
                QRect box(QPoint(0, 0), placeholder.size().boundedTo(target.size()));
                box.moveCenter(target.center());
                painter.drawImage(box, placeholder);
            }
        }
        painter.setClipping(false);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = c;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void TOleContainer::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_autoActivate == aaDoubleClick && m_oleObject) {
        // Runs the primary verb and keeps the event from the base class.
        runUserVerb(0);
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void TOleContainer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void TOleContainer::keyPressEvent(QKeyEvent* event)
{
    // Enter works in both automatic modes, not just with aaDoubleClick. With aaManual or without
    // an object the key goes on to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_autoActivate != aaManual
        && m_oleObject) {
        // Ctrl+Enter sends -1, the show verb of OLE, and plain Enter the primary verb 0.
        runUserVerb(event->modifiers().testFlag(Qt::ControlModifier) ? -1 : 0);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TOleContainer::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The focus frame is part of paintEvent, so gaining and losing the focus both need a repaint.
    update();
    if (m_autoActivate == aaGetFocus && m_oleObject)
        runUserVerb(-1);
}

void TOleContainer::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void TOleContainer::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_autoVerbMenu && m_oleObject) {
        const QList<OleObject::Verb> verbs = ObjectVerbs();
        if (!verbs.isEmpty()) {
            QMenu menu(this);
            // The menu position is handed on, not the verb number, because ExecuteVerb looks
            // positive arguments up in the same list.
            for (int i = 0; i < verbs.size(); ++i)
                connect(menu.addAction(verbs[i].name), &QAction::triggered, this, [this, i] { runUserVerb(i); });
            menu.exec(event->globalPos());
            return;
        }
    }
    // With no object, no verbs or AutoVerbMenu off, the base class decides about the event.
    QWidget::contextMenuEvent(event);
}
