// The commit record: what a commit does, written and synced before its first rename, so that a
// run killed half-way is finished or undone by the next run from the record alone.
//
// Layout, every number little-endian:
//   offset 0   8 bytes   "BRDCMT\x02\x00"
//   offset 8   u32       length L of the body
//   offset 12  L bytes   the body
//   12 + L     u64       FNV-1a of every byte before it
// The body: the directory the record lies in (identity), the steps, the log line. A text is a
// u32 length and its bytes (any byte, a newline or a blank too); an identity is u8 present,
// u64 device, u64 inode, u64 size, i64 seconds and u32 nanoseconds of the modification time.
// A step: target, new file, kept file (texts, names relative to the record's directory where
// they lie in it), the target's identity as the run read it, the new file's identity. The log:
// u8 present, then its name, the line (CR LF included), and its identity when the commit began.
// decode() takes exactly these bytes: any other length, or any byte changed, is not a record.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace board {

// What tells one file from another and from its own earlier contents: a write in place changes
// its size or its modification time.
struct FileIdentity {
    bool present = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    static FileIdentity of(const struct stat& st);
    bool operator==(const FileIdentity&) const = default;
    // The same file, whatever its contents now.
    bool same_file(const FileIdentity& other) const {
        return present && other.present && device == other.device && inode == other.inode;
    }
};

struct CommitStep {
    std::string target;     // the name that gets the new file
    std::string fresh;      // the new file, under its temporary name
    std::string kept;       // a link keeping the target's current file; empty when it had none
    FileIdentity before;    // the target as the run read it (not present: there was none)
    FileIdentity after;     // the new file
};

struct CommitRecord {
    FileIdentity directory;           // the directory the record was written in
    std::vector<CommitStep> steps;    // in the order they are carried out
    bool has_log = false;
    std::string log;                  // the file the line is added to
    std::string log_line;             // with its CR LF
    FileIdentity log_before;          // the log when the commit began
};

std::string encode(const CommitRecord& record);
std::optional<CommitRecord> decode(std::string_view bytes);

// `path` as the record stores it: relative to `dir` when it lies in it, else as it is.
std::string relative_name(const std::string& dir, const std::string& path);
// The name a stored one stands for, in `dir`.
std::string stored_name(const std::string& dir, const std::string& stored);

}  // namespace board
