// The one way the programs replace the sysop's files: locked, all or nothing, durable, and only
// over the files the run read.
//
// A FileSet names the files of one run: the main file (the data file, the user file) and the
// others it may replace or give the old data to (report, backup). The run
//   1. lock()s them: a lock file beside each (lock_file.h), the main file's first and then the
//      others' in the order of their names, so two runs that share a file (two data files, one
//      report) take turns over it;
//   2. recover()s what an interrupted run left (below), and so notes the identity of each file
//      (device, inode, size, modification time): what the run then reads is that file;
//   3. writes its new files as ReplacementFiles, hands them to replace(), names the backup with
//      back_up(), and calls commit().
//
// commit(), with the guarded signals held back throughout:
//   a. every file is checked to be still the one noted: another program (the board rewriting a
//      record in place, the sysop restoring a backup with cp) may have written it meanwhile;
//      then nothing changes and ChangedMeanwhile says which file;
//   b. hard links under temporary names keep the current files (for an undo, and the old data
//      for the backup); nothing visible has changed;
//   c. the commit record (commit_record.h) is written and synced, and so are the directories:
//      from here on the record alone decides what a later run does. It holds the renames, the
//      identities read and made, and the log line still to be added. Then the caller's last
//      words (the screen) are written;
//   d. the renames: every new file over its name, the old data over the backup, each name
//      replaced in one step and never missing; the directories are synced;
//   e. the log line is added and the log synced. Once the line is in the log the update goes
//      forward: a log that could not be synced keeps the record (and says so on standard
//      error), so the next run makes sure the line is there;
//   f. the record is removed: the commit point. Everything it stands for is on the disk by
//      then (the renames synced in d, the log in e), so the removal needs no sync: a record
//      that a power cut brings back finds every file the new one and the line in the log, and
//      the next run only removes it. Before the commit point any failure (or a signal that
//      came meanwhile) undoes the renames, which the record being renamed to ".MAIN-undo"
//      first makes safe to interrupt; after it nothing can fail the run, and the signals stay
//      held back until it ends.
//
// recover() finds a record beside the main file. A whole one written in this directory is
// rolled forward when every file it replaces is still the one it read or already the new one
// (the log line added where the log does not already hold it), and dropped with the current
// files kept otherwise. A ".MAIN-undo" record is undone. A record copied from another
// directory is dropped and touches nothing. A record that is not whole was being written when
// its run ended, before any rename, and is dropped; one damaged after its renames began (told
// by the temporary names its run left) is completed from those names. Then the temporary files
// left beside the set's files are removed: those with the temporary mark (temp_names.h) that
// are regular files of the user running the program.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/commit_record.h"
#include "common/files.h"
#include "common/lock_file.h"

namespace board {

// The commit found that another program changed `file` (named as the run was given it) after
// the run read it; nothing was changed.
struct ChangedMeanwhile {
    std::string file;
};

class FileSet {
  public:
    // `main_file` as the program resolved it; `where` names the stops of the commit.
    FileSet(const std::string& main_file, std::string where);
    FileSet(const FileSet&) = delete;
    FileSet& operator=(const FileSet&) = delete;

    // Another file of the run.
    void also(const std::string& path);

    // Locks every file of the set. When another run holds a lock, `waiting` is called once
    // with that file's name and the run then waits for it.
    void lock(const std::function<void(const std::string& file)>& waiting);
    void unlock();

    struct Recovery {
        bool completed = false;  // an interrupted run's update was completed
        bool restored = false;   // an interrupted undo was completed
        bool damaged = false;    // its record was damaged: done from the temporary names
        bool copied = false;     // a record copied from another directory was dropped
        std::string changed;     // dropped: this file was changed by another program since
        int removed = 0;         // temporary files removed
    };
    // What an interrupted run over these files left, finished or dropped as described above;
    // then the identity of every file of the set is noted. Under the lock.
    Recovery recover();

    // At commit, `file` (finished) takes its target's place.
    void replace(ReplacementFile& file);
    // At commit, the data `current` holds now goes to `backup`, which it replaces.
    void back_up(const std::string& current, const std::string& backup);

    // A line the commit adds to a text file (morvane's closing line in the board's log).
    struct LogLine {
        std::string path;
        std::string text;  // without its CR LF
    };
    // Puts every file in place, as described above. An IoError or ChangedMeanwhile leaves
    // every file as before. `last_words`, when given, is called once the record is in place
    // and before the first rename; when it fails nothing has changed.
    void commit(const std::function<void()>& last_words = {}, const LogLine* log = nullptr);

  private:
    std::string given_name(const std::string& settled) const;
    // The identity `name` had when the run read it; a file not noted is taken as it is now.
    FileIdentity as_read(const std::string& name) const;
    // Throws ChangedMeanwhile for the first of `names` that is no longer as the run read it.
    void check_unchanged(const std::vector<std::string>& names) const;

    std::string main_;
    std::string where_;
    std::vector<std::string> names_;           // settled: links followed, absolute
    std::map<std::string, std::string> given_;  // settled name -> name as the run was given it
    std::map<std::string, FileIdentity> read_;  // identities noted by recover()
    std::vector<std::unique_ptr<LockFile>> locks_;
    std::vector<ReplacementFile*> files_;
    std::string current_;
    std::string backup_;
};

// The screen lines for what recover() did, about the file the user named `shown`.
std::vector<std::string> recovery_lines(const FileSet::Recovery& recovery,
                                        const std::string& shown);
// The screen line of a run that waits for another.
std::string waiting_line(const std::string& shown);
// The line of a run whose file another program changed: "USER.BBS was changed by another
// program while morvane ran; nothing changed."
std::string changed_meanwhile_line(const std::string& file, const std::string& program);

// Stops (access denied, at `where`/erase) when `path` exists but may not be replaced as a
// backup: a directory, a read-only file, or (under any name, by a link) one of `others`.
void check_erasable(const std::string& path, const std::string& where,
                    const std::vector<std::string>& others = {});

}  // namespace board
