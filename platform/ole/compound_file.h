#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Compound files (structured storage) as flat images in memory, read and written through
// libgsf; never parsed here. An image handed in is outside bytes: every function copes with
// any bytes (a damaged image is refused, never trusted).
class CompoundFile {
public:
    // One stream of a storage; a path such as "Sub/Stream" names a stream inside sub-storages.
    struct Stream {
        QString path;
        QByteArray data;
    };

    // Whether the image opens as a compound file and every stream in it can be read whole.
    static bool isValid(const QByteArray& image);
    // Throws the OLE error for an invalid storage unless isValid.
    static void validate(const QByteArray& image);

    // The class id of the root storage (16 bytes), nullopt for an invalid image.
    static std::optional<QByteArray> rootClassId(const QByteArray& image);
    // The streams of the image, depth first in directory order; nullopt for an invalid image.
    static std::optional<std::vector<Stream>> streams(const QByteArray& image);
    // The bytes of one stream at the root (such as "\1CompObj"), nullopt when missing.
    static std::optional<QByteArray> rootStream(const QByteArray& image, const QString& name);
    // The ProgID the "\1CompObj" stream names (such as "Equation.3"), empty when there is none.
    static QString progId(const QByteArray& image);

    // What checking a storage asks, from one opening of the image: nullopt unless isValid, else
    // what progId and rootClassId give.
    struct Summary {
        QString progId;
        std::optional<QByteArray> rootClassId;
    };
    static std::optional<Summary> summary(const QByteArray& image);

    // The names of the streams at the root, in directory order; nullopt for an invalid image.
    static std::optional<QStringList> rootStreamNames(const QByteArray& image);

    // Writes a new compound file holding the streams, with the class id on the root storage.
    static QByteArray build(const std::vector<Stream>& streams, const QByteArray& rootClassId = {});
    // A new compound file holding everything the image holds -- every stream byte for byte,
    // every storage with its class id, empty storages too -- and the stream added at the root.
    // nullopt for an invalid image, a name the root already has, or a root stream whose name
    // begins with refusedPrefix (when one is given).
    static std::optional<QByteArray> withRootStream(const QByteArray& image, const QString& name, const QByteArray& data,
        const QString& refusedPrefix = {});
    // A "\1CompObj" stream naming the user type, clipboard format and ProgID; an empty
    // clipboard format is written as none.
    static QByteArray compObjStream(const QString& userType, const QString& clipboardFormat, const QString& progId);
};
