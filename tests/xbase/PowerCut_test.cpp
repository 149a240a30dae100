// Power cuts. Every change the engine makes to files, and every sync, is
// recorded through the file layer's observer while a run of posts is made.
// After each recorded step the disk may hold, for each file, what was last
// synced or what was written since, page by page, and for the folder the
// names last synced or the current ones. Each such image (the unsynced
// changes all absent, all present, and mixes of them page by page) is opened
// as the program would open it, and must hold every post committed before
// the cut, and nothing else but possibly the post being committed: no note
// another task's or another version's, the index either sound or rebuilt,
// and the list equal to a walk of the live records.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "TaskTable.h"
#include "TempDir.h"
#include "xbase/File.h"
#include "xbase/WorkArea.h"

using namespace xbase_test;
using xbase::File;
using xbase::WorkArea;

namespace {

namespace fs = std::filesystem;

std::string BaseName(const std::string& path) {
    return fs::path(path).filename().string();
}

// What the disk holds, as far as the file layer has told it.
class DiskRecorder : public File::Observer {
    struct Inode {
        std::string durable, current;
    };

  public:
    struct Op {
        enum Kind { Create, Write, Resize, Sync, Rename, Remove, SyncDir, Commit } kind;
        std::string name, to;
        uint64_t offset = 0;
        std::string data;
    };

    // Starts from the files now in `dir`, all on the disk.
    void Start(const std::string& dir) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string bytes = ReadFileBytes(entry.path().string());
            startNames_[entry.path().filename().string()] = int(startFiles_.size());
            startFiles_.push_back({bytes, bytes});
        }
        File::SetObserver(this);
    }
    void Stop() { File::SetObserver(nullptr); }
    // A post's Commit returned.
    void Committed() { Add(Op::Commit); }
    size_t steps() const { return ops_.size(); }

    void Created(const std::string& path) override { Add(Op::Create, BaseName(path)); }
    void Wrote(const std::string& path, uint64_t offset, const void* data, size_t size) override {
        Add(Op::Write, BaseName(path), "", offset,
            std::string(static_cast<const char*>(data), size));
    }
    void Resized(const std::string& path, uint64_t size) override {
        Add(Op::Resize, BaseName(path), "", size);
    }
    void Synced(const std::string& path) override { Add(Op::Sync, BaseName(path)); }
    void Renamed(const std::string& from, const std::string& to) override {
        Add(Op::Rename, BaseName(from), BaseName(to));
    }
    void Removed(const std::string& path) override { Add(Op::Remove, BaseName(path)); }
    void DirectorySynced(const std::string&) override { Add(Op::SyncDir); }

    enum class Cut { Unsynced, Everything, Mixed };

    // What the disk holds after some steps: for each file what was last
    // synced and what the system has; the same for the folder's names.
    class State {
      public:
        explicit State(const DiskRecorder& disk)
            : files_(disk.startFiles_), names_(disk.startNames_), durableNames_(names_) {}

        void Apply(const Op& op) {
            switch (op.kind) {
                case Op::Create:
                    names_[op.name] = int(files_.size());
                    files_.push_back({});
                    break;
                case Op::Write: {
                    std::string& c = files_[size_t(names_.at(op.name))].current;
                    if (c.size() < op.offset + op.data.size()) c.resize(op.offset + op.data.size());
                    c.replace(op.offset, op.data.size(), op.data);
                    break;
                }
                case Op::Resize:
                    files_[size_t(names_.at(op.name))].current.resize(op.offset);
                    break;
                case Op::Sync: {
                    Inode& f = files_[size_t(names_.at(op.name))];
                    f.durable = f.current;
                    break;
                }
                case Op::Rename:
                    names_[op.to] = names_.at(op.name);
                    names_.erase(op.name);
                    break;
                case Op::Remove:
                    names_.erase(op.name);
                    break;
                case Op::SyncDir:
                    durableNames_ = names_;
                    break;
                case Op::Commit:
                    ++committed_;
                    break;
            }
        }
        int committed() const { return committed_; }

        // Writes into `dir` the files a power cut now may leave.
        void Image(Cut cut, uint32_t seed, const std::string& dir) const {
            std::mt19937 random(seed);
            const bool currentNames =
                cut == Cut::Everything || (cut == Cut::Mixed && random() % 2 == 0);
            for (const auto& [name, id] : currentNames ? names_ : durableNames_) {
                const Inode& f = files_[size_t(id)];
                std::string bytes;
                if (cut == Cut::Unsynced) {
                    bytes = f.durable;
                } else if (cut == Cut::Everything) {
                    bytes = f.current;
                } else {
                    // Each 4 KiB page as written back, or not; the size either way.
                    bytes = random() % 2 ? f.current : f.durable;
                    for (size_t page = 0; page * 4096 < bytes.size(); ++page) {
                        const std::string& from = random() % 2 ? f.current : f.durable;
                        const size_t end = std::min(bytes.size(), page * 4096 + 4096);
                        for (size_t i = page * 4096; i < end; ++i) {
                            bytes[i] = i < from.size() ? from[i] : '\0';
                        }
                    }
                }
                WriteSparse(dir + "/" + name, bytes);
            }
        }

      private:
        // Zeros at the end (space the engine reserved) are left as a hole.
        static void WriteSparse(const std::string& path, const std::string& bytes) {
            const size_t used = bytes.find_last_not_of('\0') + 1;
            WriteFileBytes(path, bytes.substr(0, used));
            fs::resize_file(path, bytes.size());
        }

        std::vector<Inode> files_;
        std::map<std::string, int> names_, durableNames_;
        int committed_ = 0;
    };

    // Calls `visit` with the disk's state before the first step and after
    // each one.
    void Replay(const std::function<void(size_t step, const State&)>& visit) const {
        State state(*this);
        visit(0, state);
        for (size_t i = 0; i < ops_.size(); ++i) {
            state.Apply(ops_[i]);
            visit(i + 1, state);
        }
    }

  private:
    void Add(Op::Kind kind, std::string name = std::string(), std::string to = std::string(),
             uint64_t offset = 0, std::string data = std::string()) {
        std::lock_guard<std::mutex> lock(mutex_);
        ops_.push_back({kind, std::move(name), std::move(to), offset, std::move(data)});
    }

    std::mutex mutex_;
    std::vector<Op> ops_;
    std::vector<Inode> startFiles_;
    std::map<std::string, int> startNames_;
};

// One task as the table holds it; `deleted` is the record's mark.
struct Row {
    Task task;
    bool deleted = false;
    bool operator==(const Row& o) const {
        return task.date == o.task.date && task.time == o.task.time &&
               task.descript == o.task.descript && task.note == o.task.note &&
               task.done == o.task.done && task.keys == o.task.keys && deleted == o.deleted;
    }
};
using Rows = std::vector<Row>;

// A task whose every version is told apart by its description, its note and
// its key words (which run to the end of a record: a record torn in two
// shows).
Task Version(int id, int version, const std::string& date, bool done = false) {
    const std::string name = "task " + std::to_string(id) + " v" + std::to_string(version);
    return {
        date, version % 2 ? "09:30" : "",
        name, version % 3 == 2 ? "" : "note of " + name + std::string(size_t(id * 13 % 150), '.'),
        done, (id % 2 ? "home," : "work,") + name + std::string(size_t(10 + version), 'x')};
}

Rows ReadRows(WorkArea& area) {
    Rows rows;
    const bool hide = area.DeletedHidden();
    area.SetDeletedHidden(false);
    for (uint32_t n = 1; n <= area.RecordCount(); ++n) {
        EXPECT_TRUE(IsOk(area.Go(n)));
        SCOPED_TRACE("record " + std::to_string(n));
        Row r;
        r.task = CurrentTask(area);
        r.deleted = area.IsDeleted();
        rows.push_back(r);
    }
    area.SetDeletedHidden(hide);
    return rows;
}

std::string Describe(const Rows& rows) {
    std::string out;
    for (const Row& r : rows) out += (r.deleted ? "*" : " ") + r.task.descript + "|";
    return out;
}

// The first row where two tables differ, in full.
std::string FirstDifference(const Rows& a, const Rows& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] == b[i]) continue;
        auto show = [](const Row& r) {
            return (r.deleted ? "*" : " ") + r.task.date + "|" + r.task.time + "|" +
                   r.task.descript + "|" + r.task.note.substr(0, 30) + "|" +
                   (r.task.done ? "T" : "F") + "|" + r.task.keys;
        };
        return "record " + std::to_string(i + 1) + ": " + show(a[i]) + " vs " + show(b[i]);
    }
    return "counts " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
}

// A post changes the table and the model of it the same way.
using Post = std::function<void(WorkArea&, Rows&)>;

class PowerCut : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.file("ERRAN.DBF");
        WorkArea area;
        NewTaskTable(path_, area);
        ASSERT_TRUE(IsOk(area.BeginGroupCommit()));
        for (int id = 1; id <= kTasks; ++id) {
            const Task t = Version(id, 0, "2024" + std::to_string(10000 + id * 7 % 1200).substr(1));
            AppendTask(area, t);
            rows_.push_back({t, false});
        }
        ASSERT_TRUE(IsOk(area.EndGroupCommit()));
    }

    // With `fromNothing` the table is made while the disk is recorded, as
    // at a first start: creating it counts as the first post.
    void Run(const std::vector<Post>& posts, bool closeAtEnd = true, bool fromNothing = false) {
        std::vector<Rows> states{rows_};
        DiskRecorder disk;
        {
            WorkArea area;
            area.SetDeletedHidden(true);
            if (fromNothing) {
                for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove(entry);
                rows_.clear();
                states = {Rows()};
                disk.Start(dir_.path());
                ASSERT_TRUE(IsOk(WorkArea::Create(path_, TaskFields())));
                ASSERT_TRUE(IsOk(area.Use(path_, TaskUseOptions())));
                disk.Committed();
                states.push_back(Rows());
            } else {
                ASSERT_TRUE(IsOk(area.Use(path_, TaskUseOptions())));
                disk.Start(dir_.path());
            }
            Rows model = rows_;
            for (const Post& post : posts) {
                post(area, model);
                if (HasFatalFailure()) return;
                disk.Committed();
                states.push_back(model);
            }
            if (closeAtEnd) area.Close();
            disk.Stop();
        }
        int images = 0;
        disk.Replay([&](size_t step, const DiskRecorder::State& state) {
            if (HasFailure()) return;
            for (auto cut : {DiskRecorder::Cut::Unsynced, DiskRecorder::Cut::Everything,
                             DiskRecorder::Cut::Mixed, DiskRecorder::Cut::Mixed}) {
                // In memory where there is a file system there: every image
                // is opened, and its syncs need not reach a disk.
                TempDir image("/dev/shm");
                state.Image(cut, uint32_t(step * 7 + images), image.path());
                SCOPED_TRACE("after step " + std::to_string(step) + " of " +
                             std::to_string(disk.steps()) + ", cut " + std::to_string(int(cut)) +
                             ", " + std::to_string(state.committed()) + " posts committed");
                Check(image, states, size_t(state.committed()));
                ++images;
                if (HasFailure()) return;
            }
        });
    }

    // The image opens, holds the committed state (or the one being
    // committed), its index agrees with it, and the next post keeps it.
    void Check(const TempDir& image, const std::vector<Rows>& states, size_t committed) {
        WorkArea area;
        area.SetDeletedHidden(true);
        const std::string path = image.file("ERRAN.DBF");
        if (!File::Exists(path)) {
            // Only a table not yet made may be missing; the program makes it.
            ASSERT_EQ(committed, 0u) << "the table vanished";
            return;
        }
        xbase::Status opened = area.Use(path, TaskUseOptions());
        ASSERT_TRUE(IsOk(opened)) << "a state the engine wrote must open";
        // Whatever a cut leaves, the memo file is the table's, and the
        // checks a trusted open leaves for later find nothing to mend.
        EXPECT_EQ(area.IndexState().unreadableNotes + area.IndexState().doubtfulNotes, 0u);
        const bool trusted = area.IndexState().trustedAsClosed;
        ASSERT_TRUE(IsOk(area.CheckTrustedOpen()));
        if (trusted) {
            EXPECT_TRUE(area.HasIndex()) << area.DroppedIndexReason();
            EXPECT_EQ(area.IndexState().mendedDeletionFlags, 0u);
        }
        if (!area.HasIndex() || !area.IndexState().missingTags.empty()) {
            // What the program does: rebuild the index.
            ASSERT_TRUE(IsOk(area.CloseIndexes()));
            ASSERT_TRUE(IsOk(File::Remove(area.IndexPath())));
            BuildTaskTags(area);
        }
        const Rows rows = ReadRows(area);
        const bool isCommitted = rows == states[committed];
        const bool isNext = committed + 1 < states.size() && rows == states[committed + 1];
        ASSERT_TRUE(isCommitted || isNext)
            << "table: " << Describe(rows) << "\ncommitted: " << Describe(states[committed]) << "\n"
            << FirstDifference(rows, states[committed])
            << (committed + 1 < states.size()
                    ? "\nbeing committed: " + FirstDifference(rows, states[committed + 1])
                    : std::string());
        ExpectTagsMatchRecords(area);
        // No two tasks share note blocks: a new note leaves every other alone.
        AppendTask(area, Version(99, 1, "20300101"));
        Rows after = ReadRows(area);
        ASSERT_EQ(after.size(), rows.size() + 1);
        after.pop_back();
        EXPECT_TRUE(after == rows) << "a new note changed another task's note";
    }

    static constexpr int kTasks = 34;  // record 29 straddles the first 4 KiB page
    TempDir dir_;
    std::string path_;
    Rows rows_;
};

void Edit(WorkArea& area, Rows& model, uint32_t recno, const Task& t) {
    ASSERT_TRUE(IsOk(area.Go(recno)));
    PostTask(area, t);
    model[recno - 1].task = t;
}

void Remove(WorkArea& area, Rows& model, uint32_t recno) {
    ASSERT_TRUE(IsOk(area.Go(recno)));
    ASSERT_TRUE(IsOk(area.Delete()));
    ASSERT_TRUE(IsOk(area.Commit()));
    model[recno - 1].deleted = true;
}

void Append(WorkArea& area, Rows& model, const Task& t) {
    AppendTask(area, t);
    model.push_back({t, false});
}

// The posts of a user's session: notes rewritten, tasks moved, done,
// deleted and added, one durable Commit each; then the program is closed.
TEST_F(PowerCut, PostsOneAtATimeSurviveACutAtAnyPoint) {
    Run({
        [](WorkArea& a, Rows& m) { Edit(a, m, 2, Version(2, 1, "20240301")); },
        [](WorkArea& a, Rows& m) { Edit(a, m, 29, Version(29, 1, "19991231", true)); },
        [](WorkArea& a, Rows& m) { Remove(a, m, 4); },
        [](WorkArea& a, Rows& m) { Append(a, m, Version(40, 0, "20250101")); },
        [](WorkArea& a, Rows& m) { Append(a, m, Version(41, 0, "")); },
        [](WorkArea& a, Rows& m) { Edit(a, m, 35, Version(40, 1, "20250102")); },
        [](WorkArea& a, Rows& m) { Edit(a, m, 29, Version(29, 2, "19991231")); },
        [](WorkArea& a, Rows& m) { Remove(a, m, 29); },
    });
}

// Commits that failed in their first round of syncs (the journal's, the
// memo file's, the table's) gave back what they took, and were made again:
// the give-back's writes and the second commit leave the task old or new.
TEST_F(PowerCut, CommitsGivenBackAndMadeAgainLeaveTheOldOrTheNewTask) {
    auto failingOnce = [](const char* file, const std::function<void(WorkArea&)>& change) {
        return [file, change](WorkArea& a, Rows&) {
            File::FailSyncsOf(file);
            change(a);
            const xbase::Status refused = a.Commit();
            File::FailSyncsOf("");
            ASSERT_FALSE(refused.ok());
            ASSERT_FALSE(refused.isNotDurable()) << refused.message();
            ASSERT_TRUE(IsOk(a.Commit()));
        };
    };
    const Task t29 = Version(29, 1, "19991231", true);
    const Task t3 = Version(3, 1, "20240303");
    const Task t50 = Version(50, 0, "20250505");
    Run({
        [&](WorkArea& a, Rows& m) {
            failingOnce(".undo", [&](WorkArea& area) {
                ASSERT_TRUE(IsOk(area.Go(29)));
                ASSERT_TRUE(IsOk(WriteTask(area, t29)));
            })(a, m);
            m[28].task = t29;
        },
        [&](WorkArea& a, Rows& m) {
            failingOnce("ERRAN.FPT", [&](WorkArea& area) {
                ASSERT_TRUE(IsOk(area.Go(3)));
                ASSERT_TRUE(IsOk(WriteTask(area, t3)));
            })(a, m);
            m[2].task = t3;
        },
        [&](WorkArea& a, Rows& m) {
            failingOnce("ERRAN.DBF", [&](WorkArea& area) {
                ASSERT_TRUE(IsOk(area.AppendBlank()));
                ASSERT_TRUE(IsOk(WriteTask(area, t50)));
            })(a, m);
            m.push_back({t50, false});
        },
    });
}

// The first start: the table made, tasks added, then the index built. A new
// file is durable only once its folder is synced: posts never vanish with it.
TEST_F(PowerCut, NewTableKeepsItsFirstPosts) {
    Run({
            [](WorkArea& a, Rows& m) { Append(a, m, Version(1, 0, "20240101")); },
            [](WorkArea& a, Rows& m) { Append(a, m, Version(2, 0, "")); },
            [](WorkArea& a, Rows&) { BuildTaskTags(a); },
        },
        true, true);
}

// Many appends in one group commit, then a post after it; left open (no
// Close), as when the power goes while the program runs.
TEST_F(PowerCut, GroupOfAppendsIsWholeOrAbsent) {
    Run({
            [](WorkArea& a, Rows& m) {
                ASSERT_TRUE(IsOk(a.BeginGroupCommit()));
                for (int id = 50; id < 70; ++id) Append(a, m, Version(id, 0, "20260101"));
                ASSERT_TRUE(IsOk(a.EndGroupCommit()));
            },
            [](WorkArea& a, Rows& m) { Edit(a, m, 1, Version(1, 1, "20240102")); },
        },
        false);
}

// Deleted tasks removed for good, the index built again as the program does.
TEST_F(PowerCut, PackAndRebuildLeaveTheWholeOldOrTheWholeNewTable) {
    Run({
        [](WorkArea& a, Rows& m) { Remove(a, m, 5); },
        [](WorkArea& a, Rows& m) {
            ASSERT_TRUE(IsOk(a.Pack()));
            Rows packed;
            for (const Row& r : m) {
                if (!r.deleted) packed.push_back(r);
            }
            m = packed;
        },
        [](WorkArea& a, Rows&) {
            ASSERT_TRUE(IsOk(a.CloseIndexes()));
            ASSERT_TRUE(IsOk(File::Remove(a.IndexPath())));
            BuildTaskTags(a);
        },
        [](WorkArea& a, Rows& m) { Edit(a, m, 2, Version(3, 1, "20240505")); },
    });
}

// The rebuild as the program makes it: the new index written beside the old
// one, which stays until the new one is whole (a pack in between removes it
// with the records it described), then put in its place.
TEST_F(PowerCut, RebuildBesideTheOldIndexLeavesAMatchingIndexOrNone) {
    Run({
        [](WorkArea& a, Rows& m) { Remove(a, m, 5); },
        [](WorkArea& a, Rows& m) {
            ASSERT_TRUE(IsOk(a.BeginIndexRebuild()));
            ASSERT_TRUE(IsOk(a.Pack()));
            Rows packed;
            for (const Row& r : m) {
                if (!r.deleted) packed.push_back(r);
            }
            m = packed;
            BuildTaskTags(a);
            ASSERT_TRUE(IsOk(a.EndIndexRebuild(true)));
        },
        [](WorkArea& a, Rows& m) { Edit(a, m, 2, Version(3, 1, "20240505")); },
        [](WorkArea& a, Rows&) {
            ASSERT_TRUE(IsOk(a.BeginIndexRebuild()));
            BuildTaskTags(a);
            ASSERT_TRUE(IsOk(a.EndIndexRebuild(true)));
        },
        [](WorkArea& a, Rows& m) { Edit(a, m, 1, Version(1, 1, "20240606")); },
    });
}

}  // namespace
