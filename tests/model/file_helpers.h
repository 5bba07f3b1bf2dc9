// Whole-file reads and writes for the model tests.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

namespace pxh::test {

// Returns an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one.
inline QByteArray ReadWholeFile(const QString& AName) {
    QFile file(AName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates any existing file; a failed ASSERT returns only from this helper, so the calling test
// keeps running unless it checks for fatal failures.
inline void WriteWholeFile(const QString& AName, const QByteArray& AData) {
    QFile file(AName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << AName.toStdString();
    ASSERT_EQ(file.write(AData), AData.size());
}

} // namespace pxh::test
