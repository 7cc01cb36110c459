/*
 * Reads compound files held in byte arrays and writes new ones, leaving the format itself to
 * libgsf. Reading starts in openImage; functions that need the tree below the root then run walk,
 * which finds storages and streams and hands them to a StorageVisitor that collects, checks, lists
 * or copies them. Writing goes through nested scopes in which streams close before their storages,
 * storages before the root, and the root before the finished bytes are taken from the memory
 * output. Reading failures come back as nullopt or false, and validate turns them into an OLE
 * error. The only state shared between calls is the one-time libgsf set-up.
 */
#include "platform/ole/compound_file.h"

#include "platform/ole/ole_error.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <QStringList>
#include <QtEndian>

#include <map>
#include <memory>
#include <mutex>

namespace {

// Storages nest; a damaged directory must not send the walk arbitrarily deep.
constexpr int kMaxDepth = 32;
constexpr qsizetype kReadChunk = qsizetype{64} * 1024;

// Must run before other libgsf calls. openImage and build call it themselves; withRootStream gets
// it through openImage. Concurrent first callers wait until the set-up is done.
void ensureGsf()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // libgsf reports damaged images it is handed on standard error; damage is ours to
        // report, as a refused storage.
        const auto quiet = [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {};
        for (const char* domain : {"libgsf", "libgsf:msole", "libgsf:utils"})
            g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), quiet, nullptr);
        // A null domain stands for messages logged without one. These handlers hold for the whole
        // process, so such warnings from other GLib code are silenced too.
        g_log_set_handler(nullptr, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), quiet, nullptr);
    });
}

// Takes void* so that one deleter serves GsfInput and GsfInfile pointers alike. Outputs need
// GsfOutputUnref instead, because they must be closed before the reference is dropped.
struct GObjectUnref {
    void operator()(void* object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectUnref>;

// Opens the image without copying it; the image must outlive the result.
GPtr<GsfInfile> openImage(const QByteArray& image)
{
    ensureGsf();
    if (image.isEmpty())
        return nullptr;
    // FALSE leaves the bytes owned by the caller, which is why the image has to stay alive and
    // unchanged while the result is in use.
    GPtr<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(image.constData()),
        gsf_off_t(image.size()), FALSE));
    if (!input)
        return nullptr;
    GError* error = nullptr;
    // The infile keeps its own hold on the source, so the local input reference may go at the end
    // of this function. The error text is dropped; callers learn of a failure from the null
    // result.
    GPtr<GsfInfile> infile(gsf_infile_msole_new(input.get(), &error));
    if (error)
        g_error_free(error);
    return infile;
}

// Reads the input to its end in chunks, handing each to the sink; false when it cannot be read.
template <typename Sink> bool readChunks(GsfInput* input, Sink&& sink)
{
    const gsf_off_t size = gsf_input_size(input);
    if (size < 0)
        return false;
    // A stream of 150000 bytes arrives as 65536, 65536 and 18928. An empty stream never enters the
    // loop and counts as read, without a call to the sink.
    for (gsf_off_t remaining = size; remaining > 0;) {
        const qsizetype chunk = remaining < kReadChunk ? qsizetype(remaining) : kReadChunk;
        // With no buffer passed, libgsf returns a pointer to memory of its own that holds only
        // until the next read, so the sink must use or copy the bytes before it returns.
        const guint8* bytes = gsf_input_read(input, size_t(chunk), nullptr);
        if (!bytes)
            return false;
        sink(bytes, chunk);
        remaining -= chunk;
    }
    return true;
}

// An empty stream gives an empty array, not nullopt; nullopt means that reading failed, and the
// part already read is discarded.
std::optional<QByteArray> readWhole(GsfInput* input)
{
    QByteArray data;
    if (!readChunks(input, [&](const guint8* bytes, qsizetype chunk) { data.append(reinterpret_cast<const char*>(bytes), chunk); }))
        return std::nullopt;
    return data;
}

// A child is a storage when libgsf opens it as one; anything else is a stream.
bool isStorage(GsfInput* child)
{
    // The type alone does not decide: libgsf hands out streams of a compound file as infiles too,
    // with a child count of -1. A storage without children has count 0 and is still a storage.
    return GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0;
}

// What the storage walk meets: the sub-storages and streams below a storage, in directory order,
// each with its name as stored and its path from the walk's start ("Sub/Stream").
class StorageVisitor {
public:
    enum class Next { Enter, Pass, Fail };
    virtual ~StorageVisitor() = default;
    // A sub-storage, before anything below it: Enter walks into it, Pass goes on beside it.
    virtual Next storage(GsfInfile* storage, const char* rawName, const QString& path) = 0;
    // The end of a sub-storage entered.
    virtual void leave() {}
    // A stream; false fails the walk.
    virtual bool stream(GsfInput* stream, const char* rawName, const QString& path) = 0;
};

// The one walk over a storage, depth first; false when a child cannot be opened, storages nest
// too deep or the visitor fails.
bool walk(GsfInfile* storage, const QString& prefix, int depth, StorageVisitor& visitor)
{
    // The root is depth 0, so storages nested 32 deep below it are still walked. Entering one at
    // depth 33 fails the whole walk rather than skipping that branch.
    if (depth > kMaxDepth)
        return false;
    const int count = gsf_infile_num_children(storage);
    for (int i = 0; i < count; ++i) {
        const char* rawName = gsf_infile_name_by_index(storage, i);
        // The child is released at the end of this round, so a visitor must not keep the pointer
        // it is given.
        GPtr<GsfInput> child(gsf_infile_child_by_index(storage, i));
        if (!child || !rawName)
            return false;
        const QString path = prefix + QString::fromUtf8(rawName);
        if (isStorage(child.get())) {
            GsfInfile* sub = GSF_INFILE(child.get());
            switch (visitor.storage(sub, rawName, path)) {
            case StorageVisitor::Next::Fail:
                return false;
            case StorageVisitor::Next::Pass:
                // Goes on with the next child of the loop, so neither walk nor leave runs for a
                // storage that was passed.
                continue;
            case StorageVisitor::Next::Enter:
                break;
            }
            const bool walked = walk(sub, path + u'/', depth + 1, visitor);
            // Comes before the result is checked, so each storage entered is also left when the
            // walk below it fails. StorageCopy relies on this pairing to keep its stack in step
            // with the walk.
            visitor.leave();
            if (!walked)
                return false;
        } else if (!visitor.stream(child.get(), rawName, path)) {
            return false;
        }
    }
    return true;
}

// Keeps every stream below the storage with its bytes.
class StreamCollector : public StorageVisitor {
public:
    // The target vector belongs to the caller. After a failed walk it holds the streams met up to
    // then, so the caller must discard it, as streams does.
    explicit StreamCollector(std::vector<CompoundFile::Stream>& out) : m_out(out) {}
    Next storage(GsfInfile*, const char*, const QString&) override { return Next::Enter; }
    bool stream(GsfInput* stream, const char*, const QString& path) override
    {
        auto data = readWhole(stream);
        if (!data)
            return false;
        m_out.push_back({path, std::move(*data)});
        return true;
    }

private:
    std::vector<CompoundFile::Stream>& m_out;
};

// Whether every stream below the storage can be read whole, as the collector would read it,
// without keeping the bytes.
class ReadabilityCheck : public StorageVisitor {
public:
    Next storage(GsfInfile*, const char*, const QString&) override { return Next::Enter; }
    bool stream(GsfInput* stream, const char*, const QString&) override
    {
        return readChunks(stream, [](const guint8*, qsizetype) {});
    }
};

// The names of the streams directly in the storage.
class RootStreamNames : public StorageVisitor {
public:
    // Sub-storages are passed, not entered, so with an empty starting prefix each path is a bare
    // name without a slash.
    QStringList names;
    Next storage(GsfInfile*, const char*, const QString&) override { return Next::Pass; }
    bool stream(GsfInput*, const char*, const QString& path) override
    {
        names.append(path);
        return true;
    }
};

// Looks only at direct children. A storage of that name gives nullopt just as a missing stream
// does, while an empty stream gives an empty array.
std::optional<QByteArray> rootStreamOf(GsfInfile* infile, const QString& name)
{
    GPtr<GsfInput> child(gsf_infile_child_by_name(infile, name.toUtf8().constData()));
    if (!child || isStorage(child.get()))
        return std::nullopt;
    return readWhole(child.get());
}

// Works for the root and for sub-storages alike. The infile must come from the compound file
// reader, since the cast below expects that type.
std::optional<QByteArray> classIdOf(GsfInfile* infile)
{
    QByteArray id(16, '\0');
    if (!gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(infile), reinterpret_cast<guint8*>(id.data())))
        return std::nullopt;
    return id;
}

// The ProgID a "\1CompObj" stream names, empty when it names none.
QString progIdOf(const QByteArray& s)
{
    // Past the header come the user type, the clipboard format and then the ProgID, each found
    // only by stepping over the one before. With user type "Eq", no clipboard format and ProgID
    // "Equation.3", pos goes 28, 35, 39, 54.
    qsizetype pos = 28; // header: reserved, version, reserved
    // Reads a length-prefixed ANSI string; false when it does not lie in the stream.
    const auto readString = [&](QString* text) {
        if (pos + 4 > s.size())
            return false;
        const quint32 length = qFromLittleEndian<quint32>(s.constData() + pos);
        pos += 4;
        // The length comes from the image and may be anything. Comparing it with what is left,
        // instead of adding it to pos, keeps a value such as 0xFFFFFFFF from overflowing.
        if (length > quint32(s.size() - pos))
            return false;
        if (text) {
            const QByteArray bytes = s.mid(pos, length);
            // The stored length normally counts the closing zero byte, so the text is cut at the
            // first one.
            const qsizetype end = bytes.indexOf('\0');
            *text = QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
        }
        pos += length;
        return true;
    };
    if (!readString(nullptr)) // user type
        return {};
    if (pos + 4 > s.size())
        return {};
    // These four bytes are either a marker, followed by a four-byte format number, or the length
    // of a format name, in which case pos stays put and readString reads them again as the length.
    // A length of 0 is an absent format. Skipping 8 may carry pos past the end; the next
    // readString then refuses.
    const quint32 marker = qFromLittleEndian<quint32>(s.constData() + pos);
    if (marker == 0xFFFFFFFFu || marker == 0xFFFFFFFEu)
        pos += 8; // a standard clipboard format number
    else if (!readString(nullptr))
        return {};
    QString prog;
    if (!readString(&prog))
        return {};
    return prog;
}

// The octal escape ends after three digits. Written as a hexadecimal escape it would take in the
// following C, which is a hexadecimal digit.
const QString kCompObjName = QStringLiteral("\001CompObj");

// Closes an output before dropping the reference, since closing is what completes it; for the root
// of a compound file that is when libgsf lays out the file. Children must therefore be closed
// before their root.
struct GsfOutputUnref {
    void operator()(GsfOutput* output) const
    {
        if (!output)
            return;
        if (!gsf_output_is_closed(output))
            gsf_output_close(output);
        g_object_unref(output);
    }
};

// The outfile of a storage path, creating storages on the way; children are closed with the
// parent map in reverse order of creation.
class StorageTree {
public:
    // The root stays the caller's: it must outlive the tree, and the tree never closes it.
    explicit StorageTree(GsfOutfile* root) : m_root(root) {}
    ~StorageTree()
    {
        for (auto it = m_order.rbegin(); it != m_order.rend(); ++it)
            GsfOutputUnref()(*it);
    }
    StorageTree(const StorageTree&) = delete;
    StorageTree& operator=(const StorageTree&) = delete;

    // Returns the storage for a list of names, or the root for an empty list. For "A" and "B" the
    // keys are "A/" and "A/B/". Remembering them lets later streams in "A/B" join the same storage
    // instead of creating a second one of that name. The result belongs to the tree.
    GsfOutfile* storage(const QStringList& parts)
    {
        GsfOutfile* current = m_root;
        QString key;
        for (const QString& part : parts) {
            key += part + u'/';
            auto found = m_dirs.find(key);
            if (found == m_dirs.end()) {
                GsfOutput* dir = gsf_outfile_new_child(current, part.toUtf8().constData(), TRUE);
                // A parent is created before its children, so going through this list backwards
                // closes the innermost storages first.
                m_order.push_back(dir);
                found = m_dirs.emplace(key, GSF_OUTFILE(dir)).first;
            }
            current = found->second;
        }
        return current;
    }

private:
    GsfOutfile* m_root;
    std::map<QString, GsfOutfile*> m_dirs;
    std::vector<GsfOutput*> m_order;
};

// The length counts the closing zero byte: "Eq" becomes 03 00 00 00, then the two letters and a
// zero. Empty text is therefore length 1 and a zero byte, not length 0. Characters outside Latin-1
// are not preserved.
QByteArray lengthPrefixed(const QString& text)
{
    QByteArray bytes = text.toLatin1();
    bytes.append('\0');
    char length[4];
    qToLittleEndian<quint32>(quint32(bytes.size()), length);
    return QByteArray(length, 4) + bytes;
}

// Copies every stream and storage below the walked storage into the output storage, with the
// class ids of the storages; a failure to write fails the walk.
class StorageCopy final : public StorageVisitor {
public:
    // The stack starts with the caller's output storage, which stays at the bottom and is never
    // closed here; its last element is where the walk currently writes.
    explicit StorageCopy(GsfOutfile* to) : m_to{to} {}
    // Closes the storages still open after a failed walk, innermost first.
    ~StorageCopy() override
    {
        while (m_to.size() > 1)
            closeInnermost();
    }
    StorageCopy(const StorageCopy&) = delete;
    StorageCopy& operator=(const StorageCopy&) = delete;

    Next storage(GsfInfile* storage, const char* rawName, const QString&) override
    {
        // The name goes over as the raw bytes libgsf gave, without a detour through QString that
        // could change it.
        GsfOutput* out = gsf_outfile_new_child(m_to.back(), rawName, TRUE);
        if (!out)
            return Next::Fail;
        m_to.push_back(GSF_OUTFILE(out));
        copyClassId(storage, GSF_OUTFILE(out));
        return Next::Enter;
    }
    void leave() override { closeInnermost(); }
    bool stream(GsfInput* stream, const char* rawName, const QString&) override
    {
        // Closed and released on return, and so before leave closes the storage around it.
        std::unique_ptr<GsfOutput, GsfOutputUnref> out(gsf_outfile_new_child(m_to.back(), rawName, FALSE));
        if (!out)
            return false;
        const auto data = readWhole(stream);
        return data && gsf_output_write(out.get(), size_t(data->size()), reinterpret_cast<const guint8*>(data->constData()));
    }

    // Static because the walk does not report the storage it starts from: withRootStream calls
    // this for the root, and storage() calls it for those below. When no class id can be read,
    // none is set.
    static void copyClassId(GsfInfile* from, GsfOutfile* to)
    {
        if (auto id = classIdOf(from))
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(to), reinterpret_cast<const guint8*>(id->constData()));
    }

private:
    void closeInnermost()
    {
        GsfOutputUnref()(GSF_OUTPUT(m_to.back()));
        m_to.pop_back();
    }
    std::vector<GsfOutfile*> m_to;
};

} // namespace

// Reads all streams into memory and throws them away. summary applies the same test without
// keeping the bytes.
bool CompoundFile::isValid(const QByteArray& image)
{
    return streams(image).has_value();
}

void CompoundFile::validate(const QByteArray& image)
{
    if (!isValid(image))
        OleError::raise(OleFailure::InvalidStorage);
}

// Only opens the image and does not walk it, so a class id can come back even for an image that
// isValid refuses because of an unreadable stream.
std::optional<QByteArray> CompoundFile::rootClassId(const QByteArray& image)
{
    GPtr<GsfInfile> infile = openImage(image);
    if (!infile)
        return std::nullopt;
    return classIdOf(infile.get());
}

std::optional<CompoundFile::Summary> CompoundFile::summary(const QByteArray& image)
{
    GPtr<GsfInfile> infile = openImage(image);
    ReadabilityCheck check;
    // The walk comes first, so that an image with an unreadable stream is refused before anything
    // is reported about it.
    if (!infile || !walk(infile.get(), QString(), 0, check))
        return std::nullopt;
    Summary result;
    result.rootClassId = classIdOf(infile.get());
    if (const auto compObj = rootStreamOf(infile.get(), kCompObjName))
        result.progId = progIdOf(*compObj);
    return result;
}

std::optional<std::vector<CompoundFile::Stream>> CompoundFile::streams(const QByteArray& image)
{
    GPtr<GsfInfile> infile = openImage(image);
    if (!infile)
        return std::nullopt;
    std::vector<Stream> result;
    StreamCollector collector(result);
    if (!walk(infile.get(), QString(), 0, collector))
        return std::nullopt;
    return result;
}

std::optional<QByteArray> CompoundFile::rootStream(const QByteArray& image, const QString& name)
{
    GPtr<GsfInfile> infile = openImage(image);
    if (!infile)
        return std::nullopt;
    return rootStreamOf(infile.get(), name);
}

// An image that does not open, a missing stream and a stream without a ProgID all give the same
// empty string.
QString CompoundFile::progId(const QByteArray& image)
{
    const auto compObj = rootStream(image, kCompObjName);
    return compObj ? progIdOf(*compObj) : QString();
}

QByteArray CompoundFile::build(const std::vector<Stream>& streamList, const QByteArray& rootClassId)
{
    ensureGsf();
    GsfOutput* memory = gsf_output_memory_new();
    QByteArray image;
    {
        std::unique_ptr<GsfOutput, GsfOutputUnref> root(GSF_OUTPUT(gsf_outfile_msole_new(memory)));
        // An id of another length is ignored, because libgsf reads 16 bytes from the pointer
        // whatever the array holds.
        if (rootClassId.size() == 16)
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(root.get()),
                reinterpret_cast<const guint8*>(rootClassId.constData()));
        {
            // This inner scope makes the tree close its storages while the root is still open; the
            // scope around it then closes the root.
            StorageTree tree(GSF_OUTFILE(root.get()));
            for (const Stream& stream : streamList) {
                // "Sub/Stream" gives the name "Stream" and the parts "Sub"; a path without a slash
                // leaves no parts and lands in the root.
                QStringList parts = stream.path.split(u'/');
                const QString name = parts.takeLast();
                GsfOutfile* dir = tree.storage(parts);
                std::unique_ptr<GsfOutput, GsfOutputUnref> out(
                    gsf_outfile_new_child(dir, name.toUtf8().constData(), FALSE));
                gsf_output_write(out.get(), size_t(stream.data.size()),
                    reinterpret_cast<const guint8*>(stream.data.constData()));
            }
        }
    }
    // Taken only now, since the image is complete once the root has closed. The bytes are copied
    // because they belong to the memory output released below.
    image = QByteArray(reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory))),
        qsizetype(gsf_output_size(memory)));
    if (!gsf_output_is_closed(memory))
        gsf_output_close(memory);
    g_object_unref(memory);
    return image;
}

// Opens the root's children but reads no stream contents, so damage inside a stream goes unnoticed
// here.
std::optional<QStringList> CompoundFile::rootStreamNames(const QByteArray& image)
{
    GPtr<GsfInfile> infile = openImage(image);
    if (!infile)
        return std::nullopt;
    RootStreamNames visitor;
    if (!walk(infile.get(), QString(), 0, visitor))
        return std::nullopt;
    return visitor.names;
}

std::optional<QByteArray> CompoundFile::withRootStream(const QByteArray& image, const QString& name, const QByteArray& data,
    const QString& refusedPrefix)
{
    GPtr<GsfInfile> infile = openImage(image);
    if (!infile)
        return std::nullopt;
    const QByteArray rawName = name.toUtf8();
    const QByteArray rawPrefix = refusedPrefix.toUtf8();
    const int count = gsf_infile_num_children(infile.get());
    for (int i = 0; i < count; ++i) {
        const char* childName = gsf_infile_name_by_index(infile.get(), i);
        // Covers sub-storages as well as streams, and compares raw bytes, so case counts. The test
        // for an empty prefix is needed because every name starts with an empty one, and any image
        // with a child would be refused.
        if (!childName || rawName == childName || (!rawPrefix.isEmpty() && QByteArrayView(childName).startsWith(rawPrefix)))
            return std::nullopt;
    }
    GsfOutput* memory = gsf_output_memory_new();
    bool copied = false;
    {
        std::unique_ptr<GsfOutput, GsfOutputUnref> root(GSF_OUTPUT(gsf_outfile_msole_new(memory)));
        StorageCopy::copyClassId(infile.get(), GSF_OUTFILE(root.get()));
        {
            // The copy ends in its own scope, so its storages are closed before the new stream is
            // added directly to the root.
            StorageCopy copy(GSF_OUTFILE(root.get()));
            copied = walk(infile.get(), QString(), 0, copy);
        }
        if (copied) {
            std::unique_ptr<GsfOutput, GsfOutputUnref> out(gsf_outfile_new_child(GSF_OUTFILE(root.get()), rawName.constData(), FALSE));
            copied = out && gsf_output_write(out.get(), size_t(data.size()), reinterpret_cast<const guint8*>(data.constData()));
        }
    }
    // A failed copy still closes and releases the memory output below; only its partial bytes are
    // withheld from the caller.
    std::optional<QByteArray> result;
    if (copied)
        result = QByteArray(reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory))),
            qsizetype(gsf_output_size(memory)));
    if (!gsf_output_is_closed(memory))
        gsf_output_close(memory);
    g_object_unref(memory);
    return result;
}

QByteArray CompoundFile::compObjStream(const QString& userType, const QString& clipboardFormat, const QString& progId)
{
    // No clipboard format is written as four zero bytes, which progIdOf reads as a string of
    // length 0. lengthPrefixed would instead write length 1 and a zero byte, hence the separate
    // branch. The 28-byte header matches the offset at which progIdOf starts.
    if (clipboardFormat.isEmpty()) {
        QByteArray header(28, '\0');
        qToLittleEndian<quint32>(0xFFFE0001u, header.data());
        qToLittleEndian<quint32>(0x00000A03u, header.data() + 4);
        qToLittleEndian<quint32>(0xFFFFFFFFu, header.data() + 8);
        return header + lengthPrefixed(userType) + QByteArray(4, '\0') + lengthPrefixed(progId);
    }
    QByteArray header(28, '\0');
    qToLittleEndian<quint32>(0xFFFE0001u, header.data());
    qToLittleEndian<quint32>(0x00000A03u, header.data() + 4);
    qToLittleEndian<quint32>(0xFFFFFFFFu, header.data() + 8);
    return header + lengthPrefixed(userType) + lengthPrefixed(clipboardFormat) + lengthPrefixed(progId);
}
