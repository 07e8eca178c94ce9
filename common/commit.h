// The one way the programs replace the sysop's files: locked, all or nothing, durable.
//
// A FileSet names the files of one run: the main file (the data file, the user file) and the
// others the run may replace or give the old data to (report, backup). The run
//   1. lock()s them: the lock file ".MAIN-lock" beside the main file, held with flock, so the
//      kernel lets go when the process dies; a second run over the same main file waits;
//   2. recover()s what an interrupted run left: a commit record is rolled forward, temporary
//      files (".NAME.xxxxxx") are removed;
//   3. writes its new files as ReplacementFiles and hands them to replace(), names the backup
//      with back_up(), and calls commit().
//
// commit(), with the guarded signals held back throughout:
//   a. hard links keep the current files under temporary names (the old data for the backup,
//      the current files and the old backup for an undo); nothing visible has changed;
//   b. the commit record ".MAIN-commit" beside the main file lists the renames that put the new
//      set in place and those that undo them; it is synced, and so are the directories; then
//      the caller's last words (morvane's closing log line, the screen) are written;
//   c. the renames: every new file over its name, the old data over the backup; each name is
//      replaced in one step and never missing; the directories are synced again;
//   d. the record is removed: this is the commit point. Before it, any failure (or a signal
//      that came meanwhile) undoes the renames and the run fails with every file as before;
//      after it nothing can fail the run, and the signals stay held back until the process ends.
// A run killed between b and d leaves the record; the next run completes the renames and says
// so. Killed before b, it leaves only temporary files, which the next run removes. An undo
// first renames the record to ".MAIN-undo", so that one killed half-way is finished by the next
// run the same way. Names given through symbolic links stand for the files they point to.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/files.h"

namespace board {

class FileSet {
  public:
    // `main_file` as the program resolved it; `where` names the stops of the commit.
    FileSet(const std::string& main_file, std::string where);
    ~FileSet();
    FileSet(const FileSet&) = delete;
    FileSet& operator=(const FileSet&) = delete;

    // Another file of the run.
    void also(const std::string& path);

    // Locks the set. When another run holds the lock, `waiting` is called once and the run then
    // waits for it. A directory that cannot take the lock file (missing, not writable) can take
    // no new main file either: the run goes on unlocked and stops where it would have stopped.
    void lock(std::function<void()> waiting);
    void unlock();

    struct Recovery {
        bool completed = false;  // an interrupted run's renames were completed
        bool restored = false;   // an interrupted undo was completed
        int removed = 0;         // temporary files removed
    };
    // What an interrupted run over these files left: its renames completed or undone as its
    // record says, its temporary files removed. Under the lock.
    Recovery recover();

    // At commit, `file` (finished) takes its target's place.
    void replace(ReplacementFile& file);
    // At commit, the data `current` holds now goes to `backup`, which it replaces.
    void back_up(const std::string& current, const std::string& backup);
    // Puts every file in place, as described above. An IoError leaves every file as before.
    // `last_words`, when given, is called once the record is in place and before the first
    // rename; when it fails nothing has changed. When it adds to `witness_file`, the record
    // notes that file's size: a run killed before the file grew is undone by the next run, one
    // killed after it is completed, so what it wrote stands exactly when the run's files do.
    void commit(const std::function<void()>& last_words = {},
                const std::string& witness_file = {});

  private:
    struct Lock {
        std::string path;
        int fd = -1;
        int slot = -1;
    };
    std::string main_;
    std::string where_;
    std::vector<std::string> names_;
    Lock lock_;
    std::vector<ReplacementFile*> files_;
    std::string current_;
    std::string backup_;
};

// The screen lines for what recover() did, about the file the user named `shown`.
std::vector<std::string> recovery_lines(const FileSet::Recovery& recovery,
                                        const std::string& shown);
// The screen line of a run that waits for another.
std::string waiting_line(const std::string& shown);

// Stops (access denied, at `where`/erase) when `path` exists but may not be replaced as a
// backup: a directory or a read-only file.
void check_erasable(const std::string& path, const std::string& where);

}  // namespace board
