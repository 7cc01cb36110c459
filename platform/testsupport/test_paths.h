#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

// Paths that tests may read: the real-world samples beside the project and the project's own
// source tree. Both come from the build (ctest sets them); the fallbacks serve a test binary
// started by hand from the build folder.
namespace testpaths {

inline QString samplesDir()
{
    const QString fromEnv = qEnvironmentVariable("PULTIMP_SAMPLES");
#ifdef PULTIMP_DEFAULT_SAMPLES_DIR
    return fromEnv.isEmpty() ? QStringLiteral(PULTIMP_DEFAULT_SAMPLES_DIR) : fromEnv;
#else
    return fromEnv.isEmpty() ? QStringLiteral("../shared/samples") : fromEnv;
#endif
}

inline QString sourceDir()
{
    const QString fromEnv = qEnvironmentVariable("PULTIMP_SOURCE_DIR");
#ifdef PULTIMP_DEFAULT_SOURCE_DIR
    return fromEnv.isEmpty() ? QStringLiteral(PULTIMP_DEFAULT_SOURCE_DIR) : fromEnv;
#else
    return fromEnv.isEmpty() ? QStringLiteral(".") : fromEnv;
#endif
}

inline QString rtfSample(const QString& name) { return samplesDir() + QStringLiteral("/rtf/") + name; }

// The samples lie beside a clone, not in it: a clone elsewhere has none.
inline bool samplesAvailable() { return QDir(samplesDir()).exists(); }

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace testpaths

// First statement of a test that reads the real-world samples: skips it, saying why, where the
// samples are not there.
#define PULTIMP_SKIP_WITHOUT_SAMPLES()                                                                                 \
    do {                                                                                                               \
        if (!testpaths::samplesAvailable())                                                                            \
            GTEST_SKIP() << "real-world samples not found at " << testpaths::samplesDir().toStdString();               \
    } while (false)
