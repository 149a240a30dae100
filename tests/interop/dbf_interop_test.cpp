// Our tables read by an independent reader (dbfread, from python3-dbfread), and
// a FoxPro table written by another tool (the python3-dbf module) read and
// extended by our engine.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "TaskTable.h"
#include "TempDir.h"
#include "xbase/WorkArea.h"

namespace {

using namespace xbase_test;
using xbase::WorkArea;

// Debian's interpreter: the one on PATH may lack the modules.
constexpr const char* kPython = "/usr/bin/python3";

// Runs a Python script (written to a file) and returns its standard output.
std::string RunPython(const TempDir& dir, const std::string& script, int* rc) {
    const std::string scriptPath = dir.file("script.py");
    FILE* f = std::fopen(scriptPath.c_str(), "w");
    std::fwrite(script.data(), 1, script.size(), f);
    std::fclose(f);
    const std::string cmd = std::string(kPython) + " '" + scriptPath + "' 2>&1";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
        *rc = -1;
        return out;
    }
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    *rc = ::pclose(p);
    return out;
}

bool HavePythonModule(const char* module) {
    std::string cmd = std::string(kPython) + " -c 'import " + module + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string TrimRight(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// One line per record as dbfread sees it, text fields as hex of their
// Windows-1252 bytes: deleted|DATE|TIME|DESCRIPT|NOTE|DONE|KEYS.
const char* kDumpScript = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1] if len(sys.argv) > 1 else PATH, char_decode_errors='strict')
def h(v):
    return '' if v is None else v.encode('cp1252').hex()
def line(rec, deleted):
    done = {True: 'T', False: 'F', None: '?'}[rec['DONE']]
    print('|'.join([deleted, h(rec['DATE']), h(rec['TIME']), h(rec['DESCRIPT']),
                    h(rec['NOTE']), done, h(rec['KEYS'])]))
for rec in t:
    line(rec, ' ')
for rec in t.deleted:
    line(rec, '*')
)";

// `done` overrides the flag's letter ('?' for a flag another tool left unset).
std::string ExpectedLine(const Task& r, bool deleted, const char* done = nullptr) {
    return std::string(deleted ? "*" : " ") + "|" + Hex(r.date) + "|" + Hex(r.time) + "|" +
           Hex(TrimRight(r.descript)) + "|" + Hex(r.note) + "|" +
           (done     ? done
            : r.done ? "T"
                     : "F") +
           "|" + Hex(r.keys) + "\n";
}

TEST(DbfInterop, DbfreadReadsEveryFieldAndNoteWeWrite) {
    if (!HavePythonModule("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
    TempDir dir;
    const std::string path = dir.file("ERRAN.DBF");
    ASSERT_TRUE(IsOk(WorkArea::Create(path, TaskFields())));
    std::vector<Task> rows = {
        {"20240105", "09:05", "Dentist", "Bring the card.\r\nAsk about the bill.", true, "home"},
        {"", "", "No note", "", false, ""},
        {"19900101", "", "Exactly one block", std::string(56, 'b'), false, "a,b"},
        {"20251231", "23:59", "Caf\xE9 cr\xE8me", std::string(5000, 'L') + "\xE9nd", true,
         "Home, Work"},
        {"", "12:00", "grows later", "short", false, "x"},
        {"", "", "deleted", "gone soon", false, ""},
    };
    {
        WorkArea area;
        ASSERT_TRUE(IsOk(area.Use(path)));
        for (const Task& r : rows) AppendTask(area, r);
        // A note rewritten in its own blocks, one grown past them, one emptied.
        ASSERT_TRUE(IsOk(area.Go(1)));
        rows[0].note = "Rewritten.";
        ASSERT_TRUE(IsOk(area.ReplaceMemo("NOTE", rows[0].note)));
        ASSERT_TRUE(IsOk(area.Go(5)));
        rows[4].note = std::string(700, 'g');
        ASSERT_TRUE(IsOk(area.ReplaceMemo("NOTE", rows[4].note)));
        ASSERT_TRUE(IsOk(area.Go(3)));
        rows[2].note = "";
        ASSERT_TRUE(IsOk(area.ReplaceMemo("NOTE", "")));
        ASSERT_TRUE(IsOk(area.Go(6)));
        ASSERT_TRUE(IsOk(area.Delete()));
        ASSERT_TRUE(IsOk(area.IndexTag("DATETIME", "DATE+TIME", "not Deleted()")));
    }
    // The memo file carries the tie our close writes into its header's
    // unused bytes: the module reads it all the same.
    EXPECT_EQ(ReadFileBytes(dir.file("ERRAN.FPT")).substr(256, 4), "TIED");
    int rc = 0;
    std::string script = std::string("PATH = '") + path + "'\n" + kDumpScript;
    std::string out = RunPython(dir, script, &rc);
    ASSERT_EQ(rc, 0) << out;
    std::ostringstream expected;
    for (size_t i = 0; i + 1 < rows.size(); ++i) expected << ExpectedLine(rows[i], false);
    expected << ExpectedLine(rows.back(), true);
    EXPECT_EQ(out, expected.str());
}

TEST(DbfInterop, WeReadAndExtendAFoxProTableWrittenByTheDbfModule) {
    if (!HavePythonModule("dbf") || !HavePythonModule("dbfread")) {
        GTEST_SKIP() << "python3-dbf or python3-dbfread is not installed";
    }
    TempDir dir;
    const std::string path = dir.file("FOREIGN.DBF");
    int rc = 0;
    std::string out = RunPython(dir, R"(
import dbf
t = dbf.Table(')" + path + R"(', 'DATE C(8); TIME C(5); DESCRIPT C(50); NOTE M; DONE L; KEYS C(60)',
              dbf_type='fp')
t.open(dbf.READ_WRITE)
t.append(('20240101', '09:05', 'first', 'a note\r\nline two', True, 'home'))
t.append(('', '', 'no note', '', False, ''))
t.append(('20240102', '', 'long note', 'z' * 3000, None, 'work'))
t.append(('20240103', '10:00', 'deleted', 'dead', False, 'x'))
dbf.delete(t[3])
t.close()
)",
                                &rc);
    ASSERT_EQ(rc, 0) << out;

    WorkArea area;
    ASSERT_TRUE(IsOk(area.Use(path)));
    ASSERT_EQ(area.RecordCount(), 4u);
    ASSERT_EQ(area.FieldCount(), 6);
    const Task expected[] = {
        {"20240101", "09:05", "first", "a note\r\nline two", true, "home"},
        {"", "", "no note", "", false, ""},
        {"20240102", "", "long note", std::string(3000, 'z'), false, "work"},
        {"20240103", "10:00", "deleted", "dead", false, "x"},
    };
    for (uint32_t n = 1; n <= 4; ++n) ExpectTask(area, n, expected[n - 1], n == 4);

    // Extend it: a new task, a changed note, tags; dbfread then reads it all.
    ASSERT_TRUE(IsOk(area.AppendBlank()));
    ASSERT_TRUE(IsOk(area.Replace("DESCRIPT", "ours")));
    ASSERT_TRUE(IsOk(area.ReplaceMemo("NOTE", "our note")));
    ASSERT_TRUE(IsOk(area.ReplaceLogical("DONE", true)));
    ASSERT_TRUE(IsOk(area.Go(2)));
    ASSERT_TRUE(IsOk(area.ReplaceMemo("NOTE", "added later")));
    ASSERT_TRUE(IsOk(area.IndexTag("DATETIME", "DATE+TIME", "not Deleted()")));
    ASSERT_TRUE(IsOk(area.Pack()));
    area.Close();

    std::string script = std::string("PATH = '") + path + "'\n" + kDumpScript;
    out = RunPython(dir, script, &rc);
    ASSERT_EQ(rc, 0) << out;
    // The dbf module wrote '?' for the flag it was given no value for.
    const std::string want =
        ExpectedLine({"20240101", "09:05", "first", "a note\r\nline two", true, "home"}, false) +
        ExpectedLine({"", "", "no note", "added later", false, ""}, false) +
        ExpectedLine({"20240102", "", "long note", std::string(3000, 'z'), false, "work"}, false,
                     "?") +
        ExpectedLine({"", "", "ours", "our note", true, ""}, false);
    EXPECT_EQ(out, want);
}

}  // namespace
