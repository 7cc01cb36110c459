#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// The folder layout the program expects, inside root: Lehrpult/word_import, Lehrpult/data/system
// with the template and Lehrpult/export_import. Gives the word_import folder.
inline QString layOutLehrpult(const QTemporaryDir& root, const QString& templateFile)
{
    const QString base = root.filePath(QStringLiteral("Lehrpult"));
    const QString wordImport = base + QStringLiteral("/word_import");
    QDir().mkpath(wordImport);
    QDir().mkpath(base + QStringLiteral("/data/system"));
    QDir().mkpath(base + QStringLiteral("/export_import"));
    QFile::copy(templateFile, base + QStringLiteral("/data/system/qdx.xml"));
    return wordImport;
}
