// The settings file: the remembered title in ERRAN.INI, read and written with
// every other line kept, and written safely.

#include "print/ReportPreferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "PrintTestSupport.h"
#include "print/IniFile.h"

using namespace print;

namespace {

// Each test gets a fresh temporary directory, removed afterwards. `Write` and `Read` work on raw
// bytes, so tests see exact line endings, and `Read` gives an empty array when the file cannot be
// opened.
class PreferencesTest : public ::testing::Test {
  protected:
    QString Path() const { return PreferencesPath(dir_.path()); }
    void Write(const QByteArray& bytes) const {
        QFile file(Path());
        // An ASSERT inside a void helper returns only from the helper, not from the test that
        // called it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray Read() const {
        QFile file(Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
};

TEST_F(PreferencesTest, PathIsTheProgramDirectoryPlusTheFileName) {
    // A trailing separator on the directory is not doubled.
    EXPECT_EQ(PreferencesPath(QStringLiteral("/opt/errandor")),
              QStringLiteral("/opt/errandor/ERRAN.INI"));
    EXPECT_EQ(PreferencesPath(QStringLiteral("/opt/errandor/")),
              QStringLiteral("/opt/errandor/ERRAN.INI"));
}

TEST_F(PreferencesTest, FreshInstallationReadsTheDefaultAndWritesTwoLines) {
    // A missing file reads as the default title. The first save creates the file with CR LF line
    // endings.
    EXPECT_EQ(LoadPreferences(Path()), QStringLiteral("Errandor"));
    EXPECT_TRUE(SavePreferences(Path(), QStringLiteral("Weekly chores")).ok);
    EXPECT_EQ(Read(), QByteArray("[Report]\r\nReportTitle=Weekly chores\r\n"));
    EXPECT_EQ(LoadPreferences(Path()), QStringLiteral("Weekly chores"));

    // An empty title is stored and read back empty, not as the default.
    EXPECT_TRUE(SavePreferences(Path(), QString()).ok);
    EXPECT_EQ(Read(), QByteArray("[Report]\r\nReportTitle=\r\n"));
    EXPECT_EQ(LoadPreferences(Path()), QString());
}

TEST_F(PreferencesTest, TitleRoundTripsExactlyAsTyped) {
    const QString titles[] = {
        QStringLiteral("Errandor"),
        QString::fromUtf8("Λίστα εργασιών — 待办事项 🗒"),
        QStringLiteral("  padded  "),
        QStringLiteral("\"quoted\""),
        QStringLiteral("'single'"),
        QStringLiteral("\""),
        QStringLiteral("a = b ; not a comment [x]"),
        QStringLiteral("\t"),
    };
    // Each title must come back exactly as saved, including its spaces, quotes, '=', ';', brackets
    // and tab. This holds even though a hand-written value is trimmed on reading, as the next test
    // shows.
    for (const QString& title : titles) {
        ASSERT_TRUE(SavePreferences(Path(), title).ok);
        EXPECT_EQ(LoadPreferences(Path()), title);
    }
}

TEST_F(PreferencesTest, OtherSectionsKeysAndLinesAreKeptAndNamesMatchWithoutCase) {
    // This file uses LF endings and has no final newline. The key also appears under another
    // section, and the wanted section and key are spelled in other cases.
    const QByteArray before =
        "; settings\n"
        "[Window]\n"
        "ReportTitle=not this one\n"
        "\n"
        "[REPORT]\n"
        "  reporttitle  =  Old title  \n"
        "Other=1\n"
        "\n"
        "[Last]\n"
        "x=y";
    Write(before);
    EXPECT_EQ(LoadPreferences(Path()), QStringLiteral("Old title"));
    ASSERT_TRUE(SavePreferences(Path(), QStringLiteral("New")).ok);
    QByteArray after = before;
    // Only the matched line changes, and it is rewritten in the program's own spelling. The
    // [Window] key of the same name and all other bytes stay as they were.
    after.replace("  reporttitle  =  Old title  ", "ReportTitle=New");
    EXPECT_EQ(Read(), after);

    // The key missing from its section: added after the section's last line.
    Write("[report]\r\nOther=1\r\n\r\n[Last]\r\nx=y\r\n");
    ASSERT_TRUE(SavePreferences(Path(), QStringLiteral("Added")).ok);
    EXPECT_EQ(Read(),
              QByteArray("[report]\r\nOther=1\r\nReportTitle=Added\r\n\r\n[Last]\r\nx=y\r\n"));

    // The section missing: added at the end, in the file's line endings.
    Write("[Last]\nx=y");
    ASSERT_TRUE(SavePreferences(Path(), QStringLiteral("End")).ok);
    EXPECT_EQ(Read(), QByteArray("[Last]\nx=y\n\n[Report]\nReportTitle=End\n"));
}

TEST_F(PreferencesTest, ReadsAtMost1023CharactersOfAValue) {
    const QString stored(1500, QLatin1Char('a'));
    ASSERT_TRUE(SavePreferences(Path(), stored).ok);
    // A 1500-character value is stored in full, but reading keeps only the first 1023 characters.
    EXPECT_EQ(LoadPreferences(Path()), stored.left(1023));

    // Characters, not bytes or halves of a pair.
    const QString wide = QString::fromUtf8("é").repeated(1022) + QString::fromUtf8("🗒🗒");
    ASSERT_TRUE(SavePreferences(Path(), wide).ok);
    EXPECT_EQ(LoadPreferences(Path()),
              QString::fromUtf8("é").repeated(1022) + QString::fromUtf8("🗒"));
}

TEST_F(PreferencesTest, LineBreakInATitleCannotAddLines) {
    ASSERT_TRUE(SavePreferences(Path(), QStringLiteral("one\n[Evil]\r\nkey=1")).ok);
    // Each line break, whether LF or CR LF, becomes one space, so the text stays on the single
    // ReportTitle line.
    EXPECT_EQ(Read(), QByteArray("[Report]\r\nReportTitle=one [Evil] key=1\r\n"));
}

TEST_F(PreferencesTest, FailedWriteNamesTheFullPathAndLeavesTheFileWhole) {
    Write("[Report]\r\nReportTitle=Kept\r\n");
    // With the file read-only, the save must fail, report the full path and leave the old title
    // readable.
    QFile::setPermissions(Path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const PrintStatus readOnlyFile = SavePreferences(Path(), QStringLiteral("Lost"));
    EXPECT_FALSE(readOnlyFile.ok);
    EXPECT_EQ(readOnlyFile.message, QStringLiteral("Unable to write to ") + Path());
    EXPECT_EQ(LoadPreferences(Path()), QStringLiteral("Kept"));
    // Owner write access is restored so the file can be overwritten by later steps and removed
    // with the temporary directory.
    QFile::setPermissions(Path(), QFile::ReadOwner | QFile::WriteOwner);

    const QString readOnlyDir = dir_.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(readOnlyDir));
    // A directory without write access allows no new file, so the save fails and creates nothing
    // there.
    QFile::setPermissions(readOnlyDir, QFile::ReadOwner | QFile::ExeOwner);
    const QString inLocked = PreferencesPath(readOnlyDir);
    EXPECT_EQ(SavePreferences(inLocked, QStringLiteral("x")).message,
              QStringLiteral("Unable to write to ") + inLocked);
    EXPECT_FALSE(QFile::exists(inLocked));
    // Write access is restored so the temporary directory can be deleted.
    QFile::setPermissions(readOnlyDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // A directory path that is a file: nothing can be created there.
    const QString underFile = dir_.filePath(QStringLiteral("ERRAN.INI/ERRAN.INI"));
    EXPECT_FALSE(SavePreferences(underFile, QStringLiteral("x")).ok);

    // No temporary file is left behind by any of them.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{QStringLiteral("ERRAN.INI")});
}

TEST_F(PreferencesTest, SymbolicLinkStaysALinkAndPermissionsAreKept) {
    const QString real = dir_.filePath(QStringLiteral("real.ini"));
    {
        QFile file(real);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Report]\nReportTitle=Before\n");
    }
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QFile::setPermissions(real, mode);
    ASSERT_TRUE(QFile::link(real, Path()));

    // Saving through a link updates the file it points to. The link itself is not replaced by a
    // plain file, and the target's permission bits are unchanged.
    ASSERT_TRUE(SavePreferences(Path(), QStringLiteral("After")).ok);
    EXPECT_TRUE(QFileInfo(Path()).isSymLink());
    EXPECT_EQ(LoadPreferences(real), QStringLiteral("After"));
    EXPECT_EQ(QFileInfo(real).permissions() & 0x7077, mode & 0x7077);
}

TEST_F(PreferencesTest, UnreadableSettingsGiveTheDefault) {
    // With a directory at the file's place, reading falls back to the default title and saving
    // fails.
    ASSERT_TRUE(QDir().mkdir(Path()));  // a directory where the file should be
    EXPECT_EQ(LoadPreferences(Path()), QStringLiteral("Errandor"));
    EXPECT_FALSE(SavePreferences(Path(), QStringLiteral("x")).ok);
}

}  // namespace
