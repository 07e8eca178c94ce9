// The host file layer: DOS-style names, existence tests, record and text files, and the
// write-then-publish file that replaces a sysop's file all or nothing.
//
// Names take "\" or "/" as separators; each part is looked up ignoring the case of ASCII letters
// (resolve_name). A file whose permission bits grant writing to nobody is read-only: opening it
// for writing or erasing it fails with access denied. Every failure raises the I/O error stop
// (errors.h) with its DOS number and the caller's place name followed by the operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace board {

// Host path of a DOS-style name: separators normalised, every existing part spelled as on disk.
// A part without a match keeps its spelling, so a new file takes the name as the program built it.
// A directory that cannot be listed while a part is looked up is an access-denied stop at
// `where`, never "no such file".
std::string resolve_name(std::string_view name, const std::string& where = "lookup");
// The same for a name the program made from `given` (upper-cased, cut, an extension added): a
// directory that does not exist keeps the spelling of `given`, so that a message names it as
// the sysop typed it. The last part keeps the program's spelling, as for a new file.
std::string resolve_name(std::string_view name, std::string_view given, const std::string& where);

// The file a name stands for: symbolic links of the last part followed to the file they name
// (which need not exist yet). Any other name comes back as it is.
std::string follow_links(const std::string& path);
// The path made absolute against the current directory.
std::string absolute_path(const std::string& path);
// The directory part of a path ("." for a bare name), and the last part.
std::string directory_of(const std::string& path);
std::string base_of(const std::string& path);

// True when the directory holds an entry of that name, whatever its kind; "*" and "?" in the
// last part match the directory's entries ignoring case.
bool EXIST(std::string_view name);

// True when `path` exists and no permission bit grants writing to it.
bool is_read_only(const std::string& path);

// A file opened for reading, with buffered whole-record reads.
class InFile {
public:
    InFile() = default;
    ~InFile();
    InFile(const InFile&) = delete;
    InFile& operator=(const InFile&) = delete;

    // Opens for reading. With `for_update` the file must also be writable (the DOS read/write
    // open), so a read-only file fails with access denied. A directory fails with access denied.
    void open(const std::string& path, std::string where, bool for_update = false);
    // Like open, but answers false instead of stopping when the file cannot be opened.
    bool try_open(const std::string& path, std::string where);
    bool is_open() const { return fd_ >= 0; }

    std::uint64_t size() const { return size_; }
    std::uint64_t position() const { return position_; }
    bool at_end() const { return position_ >= size_; }

    // Reads exactly `n` bytes; fewer (also at the end of the file) is error 100.
    void read_record(void* buffer, std::size_t n);
    // Copies up to `n` bytes from the read position on without taking them: the next reads get
    // them again. Fewer only at the end of the file; 0 for an empty file, also a pipe's.
    std::size_t peek(void* buffer, std::size_t n);
    // Reads up to `n` bytes unbuffered; 0 at the end of the file.
    std::size_t read_raw(void* buffer, std::size_t n);
    // True for a file of known size that can be read at any offset (a regular file).
    bool seekable() const { return size_ != UINT64_MAX; }
    // Reads up to `n` bytes from `offset` on, without moving the position: fewer only at the
    // end of the file. Several threads may read at once.
    std::size_t read_at(void* buffer, std::size_t n, std::uint64_t offset) const;
    void close();

private:
    std::size_t record_buffer_size() const;

    int fd_ = -1;
    std::string where_;
    std::string path_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::size_t buffer_pos_ = 0;
    std::size_t buffer_end_ = 0;
};

// A new version of a file, written under a temporary name (temp_names.h) in the directory of
// the file it replaces (where a symbolic link points, for a link) and put in place only when
// complete, by a FileSet's commit (commit.h) or by publish(). Every write, the sync and the close
// are checked. Until it is put in place, destroying it removes the temporary file; a signal
// removes it too.
class ReplacementFile {
public:
    static constexpr std::size_t kDefaultBuffer = 1024 * 1024;
    // Writes go out in pieces of `buffer_size` bytes, a buffer taken in full by create().
    explicit ReplacementFile(std::size_t buffer_size = kDefaultBuffer) : buffer_size_(buffer_size) {}
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Checks that `target` may be replaced (not a directory, not read-only) and creates the
    // temporary file with the target's permission bits, owner and group where they can be set.
    // A target that is a symbolic link is replaced where it points; the link stays.
    void create(const std::string& target, std::string where);
    void write(const void* data, std::size_t n);
    void write(std::string_view text) { write(text.data(), text.size()); }
    // Flushes, syncs and closes the temporary file.
    void finish();
    // Renames the finished temporary file onto the target, on its own.
    void publish();
    // Removes the temporary file, if any.
    void discard();

    // The file that is replaced (links followed) and the temporary file, once created.
    const std::string& target() const { return target_; }
    const std::string& temp_path() const { return temp_; }
    // The temporary file has taken the target's name: nothing is left to remove.
    void published();

private:
    void flush_buffer();
    void write_out(const void* data, std::size_t n);

    std::size_t buffer_size_;
    std::uint64_t written_ = 0;  // bytes written to the temporary file
    std::uint64_t handed_ = 0;   // of them, bytes handed to the disk early
    int fd_ = -1;
    int slot_ = -1;
    std::string where_;
    std::string target_;
    std::string temp_;
    std::vector<std::uint8_t> buffer_;
};

// A text file that lines are added to at its end, each line written whole or not at all.
class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens an existing file for appending.
    void open_existing(const std::string& path, std::string where);
    // Creates a new empty file; false when that fails.
    bool create_new(const std::string& path, std::string where);
    bool is_open() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    // True when the open file is the one `path` names, under whatever name.
    bool is_file(const std::string& path) const;
    // Adds `text` and CR LF. Before the first line, a Ctrl-Z within the file's last 128 bytes
    // cuts the file there. A line that cannot be written whole is taken back (error 101).
    void write_line(std::string_view text);
    // Makes what was added durable; false (errno set) when it may not be.
    bool sync();
    void close();
    // Closes without a stop: for a run whose files are already in place.
    void close_quietly();

private:
    void cut_at_end_mark();

    int fd_ = -1;
    std::string path_;
    bool cut_done_ = false;
    std::string where_;
};

// Erase a file; a read-only file or a directory fails with access denied.
void erase_file(const std::string& path, std::string where);
// Give a file a new name.
void rename_file(const std::string& from, const std::string& to, std::string where);

}  // namespace board
