#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#ifndef PULTIMP_DEFAULT_SAMPLES_DIR
#define PULTIMP_DEFAULT_SAMPLES_DIR "../shared/samples"
#endif
#ifndef PULTIMP_DEFAULT_SOURCE_DIR
#define PULTIMP_DEFAULT_SOURCE_DIR "."
#endif

// Paths that tests may read: the real-world samples beside the project and the project's own
// source tree. Both come from the build (ctest sets them); the fallbacks serve a test binary
// started by hand from the build folder.
namespace testpaths {

// The path the environment variable names, else the build's default.
inline QString configuredPath(const char* variable, const char* fallback)
{
    const QString fromEnv = qEnvironmentVariable(variable);
    return fromEnv.isEmpty() ? QString::fromUtf8(fallback) : fromEnv;
}

inline QString samplesDir() { return configuredPath("PULTIMP_SAMPLES", PULTIMP_DEFAULT_SAMPLES_DIR); }

inline QString sourceDir() { return configuredPath("PULTIMP_SOURCE_DIR", PULTIMP_DEFAULT_SOURCE_DIR); }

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
