#pragma once
// The files of a folder, to show that a command wrote nothing, byte for byte,
// and the files a test gives a command to read.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>

// Every file of `folder` (ending in '/') but `except`, and its bytes.
inline QMap<QString, QByteArray> FolderFiles(const QString& folder, const QString& except = {}) {
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        if (name == except) continue;
        QFile file(folder + name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        files[name] = file.readAll();
    }
    return files;
}

// Writes `bytes` to `path`; the path.
inline QString WrittenFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}
