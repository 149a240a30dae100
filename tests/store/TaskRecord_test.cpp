// The mapping between a task and its record, over a real work area: what each
// field stores, what reads back, and when the note is written.

#include "store/TaskRecord.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <map>
#include <string>

#include "StoreTest.h"
#include "store/DbfText.h"
#include "store/TaskLayout.h"
#include "store/TaskTable.h"
#include "xbase/WorkArea.h"

using namespace store;

namespace {

class TaskRecordTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(CreateTaskTable(Dir()).ok());
        Use();
    }
    void Use() {
        const xbase::Status used =
            area_.Use(QFile::encodeName(Dir() + kTaskTableName).toStdString());
        ASSERT_TRUE(used.ok()) << used.message();
    }
    // Encodes `task` and writes it over record `recno` (0: a new record).
    xbase::Status Post(const Task& task, uint32_t recno = 0) {
        TaskRecord record;
        XBASE_RETURN_IF_ERROR(TaskRecord::FromTask(task, &record));
        XBASE_RETURN_IF_ERROR(recno == 0 ? area_.AppendBlank() : area_.Go(recno));
        XBASE_RETURN_IF_ERROR(record.Write(area_));
        return area_.Commit();
    }
    Task ReadBack(uint32_t recno, xbase::Status* noteStatus) {
        EXPECT_TRUE(area_.Go(recno).ok());
        return TaskRecord::Read(area_, noteStatus).ToTask();
    }
    qint64 MemoSize() const { return QFileInfo(Dir() + "ERRAN.FPT").size(); }

    xbase::WorkArea area_;
};

TEST_F(TaskRecordTest, EachFieldStoresItsFormAndReadsBack) {
    struct Case {
        const char* what;
        Task task;
        std::map<const char*, std::string> stored;  // field -> bytes, trailing blanks cut
        Task readBack;
    };
    const QString longText = QString(48, 'x') + QStringLiteral("yz!");
    const Case cases[] = {
        {"every field",
         {"19980305", "16:40", "Dentist", "Bring the card\nand the form", true, "health,town"},
         {{kDateField, "19980305"},
          {kTimeField, "16:40"},
          {kDescriptField, "Dentist"},
          {kNoteField, "Bring the card\r\nand the form"},
          {kDoneField, "T"},
          {kKeysField, "health,town"}},
         {"19980305", "16:40", "Dentist", "Bring the card\nand the form", true, "health,town"}},
        {"an empty task",
         {},
         {{kDateField, ""},
          {kTimeField, ""},
          {kDescriptField, ""},
          {kNoteField, ""},
          {kDoneField, "F"},
          {kKeysField, ""}},
         {}},
        {"letters of the Western code page",
         {"", "", QStringLiteral("Caf\u00e9 \u20ac5"), QStringLiteral("Gr\u00fc\u00dfe"), false,
          QStringLiteral("na\u00efve")},
         {{kDescriptField,
           "Caf\xe9 \x80"
           "5"},
          {kNoteField,
           "Gr\xfc\xdf"
           "e"},
          {kKeysField, "na\xefve"}},
         {"", "", QStringLiteral("Caf\u00e9 \u20ac5"), QStringLiteral("Gr\u00fc\u00dfe"), false,
          QStringLiteral("na\u00efve")}},
        {"a description longer than its field is cut",
         {"", "", longText},
         {{kDescriptField, std::string(48, 'x') + "yz"}},
         {"", "", longText.left(kDescriptWidth)}},
    };
    uint32_t recno = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const xbase::Status posted = Post(c.task);
        ASSERT_TRUE(posted.ok()) << posted.message();
        ++recno;
        ASSERT_TRUE(area_.Go(recno).ok());
        for (const auto& [field, bytes] : c.stored) {
            SCOPED_TRACE(field);
            EXPECT_EQ(field == std::string(kNoteField) ? area_.GetMemo(field)
                                                       : area_.GetTrimString(field),
                      bytes);
        }
        xbase::Status noteRead;
        EXPECT_EQ(ReadBack(recno, &noteRead), c.readBack);
        EXPECT_TRUE(noteRead.ok()) << noteRead.message();
        // Without a status the note is not read.
        Task withoutNote = c.readBack;
        withoutNote.note.clear();
        EXPECT_EQ(ReadBack(recno, nullptr), withoutNote);
    }
}

TEST_F(TaskRecordTest, ATaskWithACharacterTheTableCannotStoreIsRefusedWhole) {
    TaskRecord record{.descript = "kept"};
    const xbase::Status encoded = TaskRecord::FromTask(
        {"", "", QStringLiteral("Call \U0001F600"), "", false, "a\u0100"}, &record);
    EXPECT_FALSE(encoded.ok());
    EXPECT_NE(encoded.message().find("cannot store: \xF0\x9F\x98\x80\xC4\x80"), std::string::npos)
        << encoded.message();
    EXPECT_EQ(record, TaskRecord{.descript = "kept"});
}

// What is stored, a damaged note or a note that is already as it would be
// written, decides whether a post writes the note at all.
TEST_F(TaskRecordTest, TheNoteIsWrittenOnlyWhenItsStoredBytesDiffer) {
    struct Case {
        const char* what;
        const char* storedBytes;  // written raw before the post; nullptr: damaged
        const char* posted;
        const char* after;  // nullptr: left as it was
    };
    const Case cases[] = {
        {"the same note", "one\r\ntwo", "one\ntwo", nullptr},
        {"lone line feeds as read, written again with CR LF", "one\ntwo", "one\ntwo", "one\r\ntwo"},
        {"a changed note", "one", "two", "two"},
        {"an empty note over a stored one", "one", "", ""},
        {"an empty note over one that cannot be read", nullptr, "", nullptr},
        {"a note typed over one that cannot be read", nullptr, "typed again", "typed again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Post({"19980301", "", "task", "placeholder"}).ok());
        const uint32_t recno = area_.RecordCount();
        if (c.storedBytes) {
            ASSERT_TRUE(area_.ReplaceMemo(kNoteField, c.storedBytes).ok());
            ASSERT_TRUE(area_.Commit().ok());
        } else {
            area_.Close();
            ASSERT_TRUE(DamageNote(Dir(), recno));
            Use();
        }
        const qint64 before = MemoSize();
        ASSERT_TRUE(area_.Go(recno).ok());
        std::string was;
        const bool readable = area_.GetMemo(kNoteField, &was).ok();
        ASSERT_TRUE(Post({"19980301", "", "task", QString::fromUtf8(c.posted)}, recno).ok());
        xbase::Status noteRead;
        const Task read = ReadBack(recno, &noteRead);
        if (!c.after) {
            EXPECT_EQ(MemoSize(), before) << "no note written";
            EXPECT_EQ(noteRead.ok(), readable);
            if (readable) {
                EXPECT_EQ(area_.GetMemo(kNoteField), was);
            }
        } else {
            ASSERT_TRUE(noteRead.ok()) << noteRead.message();
            EXPECT_EQ(area_.GetMemo(kNoteField), c.after);
            EXPECT_EQ(read.note, FromDbfMemo(c.after));
        }
    }
}

}  // namespace
