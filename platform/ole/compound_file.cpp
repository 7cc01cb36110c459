/*
 * Reads and writes compound files held in byte arrays by driving libgsf. Reading functions open
 * the image afresh through openImage, then walk the children or ask for one by name; nothing is
 * kept between calls except the one-time libgsf setup. Writing sends a compound-file output into a
 * memory output, whose bytes are complete only after the children and then the root are closed,
 * which the nested scopes ensure. withRootStream joins both halves by copying an opened image into
 * a new one. Reading reports failure as an empty optional or string, and validate turns it into an
 * exception.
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
// Upper bound of one read, so that the memory taken for a stream grows with the bytes that really
// arrive.
constexpr qsizetype kReadChunk = qsizetype{64} * 1024;

// Has to run before other libgsf calls; openImage and build call it, and withRootStream gets it
// through openImage.
void ensureGsf()
{
    static std::once_flag once;
    // Threads that arrive together wait here until the setup is finished, so none goes on with
    // libgsf half initialised.
    std::call_once(once, [] {
        gsf_init();
        // libgsf reports damaged images it is handed on standard error; damage is ours to
        // report, as a refused storage.
        const auto quiet = [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {};
        for (const char* domain : {"libgsf", "libgsf:msole", "libgsf:utils"})
            g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), quiet, nullptr);
        // Messages without a domain need a handler of their own. Like the others it holds for the
        // whole process, not just for calls made here.
        g_log_set_handler(nullptr, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), quiet, nullptr);
    });
}

// Gives back one reference instead of freeing the object, so a GPtr must be given a reference its
// holder owns, as the libgsf constructors and child lookups return.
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
    // FALSE tells libgsf that it does not own the bytes and must not free them; they stay with the
    // QByteArray.
    GPtr<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(image.constData()),
        gsf_off_t(image.size()), FALSE));
    if (!input)
        return nullptr;
    GError* error = nullptr;
    // The infile keeps its own hold on the input, so the local reference may go when this function
    // returns.
    GPtr<GsfInfile> infile(gsf_infile_msole_new(input.get(), &error));
    // The error text is dropped: a null result is the one sign of failure the callers look at.
    if (error)
        g_error_free(error);
    return infile;
}

// Reads from the current position to the declared size, or gives nullopt as soon as one chunk
// fails. A stream of 150000 bytes takes three reads: 65536, 65536 and 18928. An empty stream skips
// the loop and gives an empty array, which is a success.
std::optional<QByteArray> readWhole(GsfInput* input)
{
    const gsf_off_t size = gsf_input_size(input);
    if (size < 0)
        return std::nullopt;
    // The declared size is not reserved up front: in a damaged image it may be far larger than the
    // data behind it.
    QByteArray data;
    gsf_off_t remaining = size;
    while (remaining > 0) {
        const qsizetype chunk = remaining < kReadChunk ? qsizetype(remaining) : kReadChunk;
        // With a null buffer libgsf returns a pointer into its own storage, valid only until the
        // next read, so the bytes are copied at once.
        const guint8* bytes = gsf_input_read(input, size_t(chunk), nullptr);
        if (!bytes)
            return std::nullopt;
        data.append(reinterpret_cast<const char*>(bytes), chunk);
        remaining -= chunk;
    }
    return data;
}

// Appends every stream below the storage; false when anything cannot be read.
bool collect(GsfInfile* storage, const QString& prefix, int depth, std::vector<CompoundFile::Stream>& out)
{
    // The root is depth 0, so storages down to depth 32 are walked and one at depth 33 refuses the
    // whole image.
    if (depth > kMaxDepth)
        return false;
    const int count = gsf_infile_num_children(storage);
    for (int i = 0; i < count; ++i) {
        const char* rawName = gsf_infile_name_by_index(storage, i);
        GPtr<GsfInput> child(gsf_infile_child_by_index(storage, i));
        if (!child || !rawName)
            return false;
        const QString path = prefix + QString::fromUtf8(rawName);
        // Being an infile is not enough to be a storage: libgsf gives streams of a compound file
        // the same type, with a negative child count. An empty storage has count 0, is walked, and
        // adds nothing to the list.
        if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0) {
            // The slash goes in here, so a stream Inner in a storage Sub arrives as "Sub/Inner",
            // the form build() splits again.
            if (!collect(GSF_INFILE(child.get()), path + u'/', depth + 1, out))
                return false;
        } else {
            auto data = readWhole(child.get());
            if (!data)
                return false;
            out.push_back({path, std::move(*data)});
        }
    }
    return true;
}

// Whether every stream below the storage can be read whole, as collect() would read it, without
// keeping the bytes.
bool readable(GsfInfile* storage, int depth)
{
    // The limit, the child checks and the storage test have to stay the same as in collect(), or
    // summary() and isValid() would disagree about an image.
    if (depth > kMaxDepth)
        return false;
    const int count = gsf_infile_num_children(storage);
    for (int i = 0; i < count; ++i) {
        const char* rawName = gsf_infile_name_by_index(storage, i);
        GPtr<GsfInput> child(gsf_infile_child_by_index(storage, i));
        if (!child || !rawName)
            return false;
        if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0) {
            if (!readable(GSF_INFILE(child.get()), depth + 1))
                return false;
            continue;
        }
        const gsf_off_t size = gsf_input_size(child.get());
        if (size < 0)
            return false;
        for (gsf_off_t remaining = size; remaining > 0;) {
            const qsizetype chunk = remaining < kReadChunk ? qsizetype(remaining) : kReadChunk;
            // The returned bytes are ignored; only whether the chunk can be reached counts.
            if (!gsf_input_read(child.get(), size_t(chunk), nullptr))
                return false;
            remaining -= chunk;
        }
    }
    return true;
}

std::optional<QByteArray> rootStreamOf(GsfInfile* infile, const QString& name)
{
    GPtr<GsfInput> child(gsf_infile_child_by_name(infile, name.toUtf8().constData()));
    // A storage of that name counts as missing, since it has no bytes of its own to return.
    if (!child || (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0))
        return std::nullopt;
    return readWhole(child.get());
}

std::optional<QByteArray> classIdOf(GsfInfile* infile)
{
    // libgsf fills exactly 16 bytes in place, so the array must have its full size before the
    // call.
    QByteArray id(16, '\0');
    if (!gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(infile), reinterpret_cast<guint8*>(id.data())))
        return std::nullopt;
    return id;
}

// The ProgID a "\1CompObj" stream names, empty when it names none.
QString progIdOf(const QByteArray& s)
{
    // Three fields follow the header: user type, clipboard format, ProgID. For the strings
    // "Microsoft Formel-Editor 3.0", "DS Equation" and "Equation.3" they start at 28, 60 and 76,
    // and the stream ends at 91. A stream shorter than 32 bytes fails at the first length.
    qsizetype pos = 28; // header: reserved, version, reserved
    // Reads a length-prefixed ANSI string; false when it does not lie in the stream.
    const auto readString = [&](QString* text) {
        if (pos + 4 > s.size())
            return false;
        const quint32 length = qFromLittleEndian<quint32>(s.constData() + pos);
        pos += 4;
        // Compared with what is left rather than added to pos, so a huge length cannot carry the
        // position past the end.
        if (length > quint32(s.size() - pos))
            return false;
        if (text) {
            const QByteArray bytes = s.mid(pos, length);
            // The stored length counts the terminating zero, which must not end up in the text.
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
    // Only a look ahead: pos stays put, because unless it is one of the two markers this value is
    // the length that readString reads again. A length of 0 means no format and moves on by just 4
    // bytes.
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

// The name begins with the control character 1. The octal escape ends after three digits, whereas
// a hexadecimal one would swallow the C that follows.
const QString kCompObjName = QStringLiteral("\001CompObj");

struct GsfOutputUnref {
    void operator()(GsfOutput* output) const
    {
        if (!output)
            return;
        // libgsf completes an output when it is closed, so closing has to come before the last
        // reference goes.
        if (!gsf_output_is_closed(output))
            gsf_output_close(output);
        g_object_unref(output);
    }
};

// The outfile of a storage path, creating storages on the way; children are closed with the
// parent map in reverse order of creation.
class StorageTree {
public:
    explicit StorageTree(GsfOutfile* root) : m_root(root) {}
    ~StorageTree()
    {
        // A storage is created after its parent, so going backwards closes inner storages before
        // the outer ones that hold them.
        for (auto it = m_order.rbegin(); it != m_order.rend(); ++it)
            GsfOutputUnref()(*it);
    }
    // A copy would close and release the same outputs a second time.
    StorageTree(const StorageTree&) = delete;
    StorageTree& operator=(const StorageTree&) = delete;

    // Walks down from the root and creates only what is not there yet. For A/B and then A/C the
    // keys are "A/", "A/B/" and "A/C/", and the second call finds A again instead of adding
    // another storage of that name. No parts give the root itself.
    GsfOutfile* storage(const QStringList& parts)
    {
        GsfOutfile* current = m_root;
        QString key;
        for (const QString& part : parts) {
            key += part + u'/';
            auto found = m_dirs.find(key);
            if (found == m_dirs.end()) {
                GsfOutput* dir = gsf_outfile_new_child(current, part.toUtf8().constData(), TRUE);
                m_order.push_back(dir);
                found = m_dirs.emplace(key, GSF_OUTFILE(dir)).first;
            }
            current = found->second;
        }
        return current;
    }

private:
    // Borrowed: the root must outlive the tree, and its owner closes it afterwards.
    GsfOutfile* m_root;
    // Lookup only; the references belong to m_order, which also keeps the creation order that a
    // map sorted by path would lose.
    std::map<QString, GsfOutfile*> m_dirs;
    std::vector<GsfOutput*> m_order;
};

// The counterpart of readString in progIdOf. The length includes the zero, so "Equation.3" is
// written as 11 followed by 11 bytes, and an empty text as 1 followed by a single zero. Characters
// outside Latin-1 do not survive.
QByteArray lengthPrefixed(const QString& text)
{
    QByteArray bytes = text.toLatin1();
    bytes.append('\0');
    char length[4];
    qToLittleEndian<quint32>(quint32(bytes.size()), length);
    return QByteArray(length, 4) + bytes;
}

// Copies every stream and storage below the input storage into the output storage, with the
// class ids of the storages; false when anything cannot be read or written.
bool copyStorage(GsfInfile* from, GsfOutfile* to, int depth)
{
    if (depth > kMaxDepth)
        return false;
    // Done for each storage on entry, the root included, so the recursion needs no separate step
    // for class ids.
    if (auto id = classIdOf(from))
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(to), reinterpret_cast<const guint8*>(id->constData()));
    const int count = gsf_infile_num_children(from);
    for (int i = 0; i < count; ++i) {
        const char* rawName = gsf_infile_name_by_index(from, i);
        GPtr<GsfInput> child(gsf_infile_child_by_index(from, i));
        if (!child || !rawName)
            return false;
        const bool isStorage = GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0;
        // Closed at the end of each pass, so a child is complete before its next sibling is begun
        // and before its parent closes.
        std::unique_ptr<GsfOutput, GsfOutputUnref> out(gsf_outfile_new_child(to, rawName, isStorage ? TRUE : FALSE));
        if (!out)
            return false;
        if (isStorage) {
            if (!copyStorage(GSF_INFILE(child.get()), GSF_OUTFILE(out.get()), depth + 1))
                return false;
            continue;
        }
        const auto data = readWhole(child.get());
        if (!data || !gsf_output_write(out.get(), size_t(data->size()), reinterpret_cast<const guint8*>(data->constData())))
            return false;
    }
    return true;
}

} // namespace

bool CompoundFile::isValid(const QByteArray& image)
{
    // Reads and then drops every stream, so the check costs as much as streams() itself.
    return streams(image).has_value();
}

void CompoundFile::validate(const QByteArray& image)
{
    if (!isValid(image))
        OleError::raise(OleFailure::InvalidStorage);
}

std::optional<QByteArray> CompoundFile::rootClassId(const QByteArray& image)
{
    // Opening is all that is needed here; the streams are not read, so an answer does not mean
    // that isValid would accept the image.
    GPtr<GsfInfile> infile = openImage(image);
    if (!infile)
        return std::nullopt;
    return classIdOf(infile.get());
}

std::optional<CompoundFile::Summary> CompoundFile::summary(const QByteArray& image)
{
    GPtr<GsfInfile> infile = openImage(image);
    // The streams are checked before anything is taken from the image. After that, a missing class
    // id or "\1CompObj" stream leaves its field empty and does not fail the summary.
    if (!infile || !readable(infile.get(), 0))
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
    // On failure the streams gathered so far are thrown away, so a caller never gets a partial
    // list.
    if (!collect(infile.get(), QString(), 0, result))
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
        // The inner scopes fix the order of closing: each stream, then the storages of the tree,
        // then the root. Only after that does the memory output hold a finished file.
        std::unique_ptr<GsfOutput, GsfOutputUnref> root(GSF_OUTPUT(gsf_outfile_msole_new(memory)));
        // A class id of any other length, the empty default included, is left out.
        if (rootClassId.size() == 16)
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(root.get()),
                reinterpret_cast<const guint8*>(rootClassId.constData()));
        {
            StorageTree tree(GSF_OUTFILE(root.get()));
            for (const Stream& stream : streamList) {
                // "Sub/Inner" gives the storage parts "Sub" and the name "Inner"; a path without a
                // slash leaves no parts and puts the stream at the root.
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
    // Copied out while the memory output still exists, as the bytes belong to it and go with the
    // last reference.
    image = QByteArray(reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory))),
        qsizetype(gsf_output_size(memory)));
    if (!gsf_output_is_closed(memory))
        gsf_output_close(memory);
    g_object_unref(memory);
    return image;
}

std::optional<QStringList> CompoundFile::rootStreamNames(const QByteArray& image)
{
    GPtr<GsfInfile> infile = openImage(image);
    if (!infile)
        return std::nullopt;
    QStringList names;
    const int count = gsf_infile_num_children(infile.get());
    for (int i = 0; i < count; ++i) {
        const char* rawName = gsf_infile_name_by_index(infile.get(), i);
        GPtr<GsfInput> child(gsf_infile_child_by_index(infile.get(), i));
        // One child that cannot be opened refuses the whole list. Storages are not entered, so
        // damage further down goes unnoticed here.
        if (!child || !rawName)
            return std::nullopt;
        if (!GSF_IS_INFILE(child.get()) || gsf_infile_num_children(GSF_INFILE(child.get())) < 0)
            names.append(QString::fromUtf8(rawName));
    }
    return names;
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
        // Looks at every child of the root, storages too, and compares UTF-8 bytes exactly, so
        // case matters. An empty prefix must be skipped because every name begins with it.
        if (!childName || rawName == childName || (!rawPrefix.isEmpty() && QByteArrayView(childName).startsWith(rawPrefix)))
            return std::nullopt;
    }
    GsfOutput* memory = gsf_output_memory_new();
    bool copied = false;
    {
        std::unique_ptr<GsfOutput, GsfOutputUnref> root(GSF_OUTPUT(gsf_outfile_msole_new(memory)));
        copied = copyStorage(infile.get(), GSF_OUTFILE(root.get()), 0);
        // The new stream is added only after a complete copy, and both steps have to succeed for a
        // result to be returned.
        if (copied) {
            std::unique_ptr<GsfOutput, GsfOutputUnref> out(gsf_outfile_new_child(GSF_OUTFILE(root.get()), rawName.constData(), FALSE));
            copied = out && gsf_output_write(out.get(), size_t(data.size()), reinterpret_cast<const guint8*>(data.constData()));
        }
    }
    std::optional<QByteArray> result;
    // The root is closed by now even after a failed copy; that half-written output is released
    // below and nullopt returned.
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
    // No format is written as a bare length of 0. lengthPrefixed would instead give an empty
    // string a length of 1 and a zero byte.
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
