// Encoding and decoding the commit record; nothing here touches a file.
#include "common/commit_record.h"

#include <cstring>

namespace board {
namespace {

// Turns a commit record into one checksummed byte string and back. encode() appends the fields
// through Writer, then patches in the length and adds the checksum, since both depend on the
// finished body. decode() checks the frame first and only then walks the body with Reader, whose
// calls must mirror the Writer calls field by field. The two name helpers convert between full
// paths and the shorter form a record stores.
constexpr char kMagic[8] = {'B', 'R', 'D', 'C', 'M', 'T', 2, 0};
constexpr std::size_t kHead = 12;
constexpr std::size_t kTail = 8;

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t h = 1469598103934665603ULL;
    // The unsigned loop variable keeps bytes from 0x80 up from being sign-extended, which would
    // flip the high bits of the hash too.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

class Writer {
  public:
    void u8(std::uint8_t v) { out_ += static_cast<char>(v); }
    void u32(std::uint32_t v) { fixed(v, 4); }
    void u64(std::uint64_t v) { fixed(v, 8); }
    void text(std::string_view t) {
        u32(static_cast<std::uint32_t>(t.size()));
        out_.append(t);
    }
    void identity(const FileIdentity& id) {
        u8(id.present ? 1 : 0);
        u64(id.device);
        u64(id.inode);
        u64(id.size);
        u64(static_cast<std::uint64_t>(id.seconds));
        u32(id.nanoseconds);
    }
    std::string& bytes() { return out_; }

  private:
    void fixed(std::uint64_t v, int n) {
        // Shifting the value makes the bytes independent of the machine's byte order: 0x0102 with
        // n = 4 gives 02 01 00 00.
        for (int i = 0; i < n; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    std::string out_;
};

// Reads the body; every read past its end, and every byte left over, fails it.
class Reader {
  public:
    explicit Reader(std::string_view in) : in_(in) {}
    // A failure sticks: later reads return zero or empty text, so decode() can read many fields
    // and test once.
    bool ok() const { return ok_; }
    bool at_end() const { return at_ == in_.size(); }
    std::uint8_t u8() { return static_cast<std::uint8_t>(fixed(1)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(fixed(4)); }
    std::uint64_t u64() { return fixed(8); }
    bool flag() {
        const std::uint8_t v = u8();
        if (v > 1) ok_ = false;
        return v == 1;
    }
    std::string text() {
        const std::uint32_t n = u32();
        // Comparing with what is left, not adding n to at_, cannot overflow, and a huge damaged
        // length fails before any memory is taken for it.
        if (!ok_ || n > in_.size() - at_) {
            ok_ = false;
            return {};
        }
        std::string t(in_.substr(at_, n));
        at_ += n;
        return t;
    }
    FileIdentity identity() {
        FileIdentity id;
        id.present = flag();
        id.device = u64();
        id.inode = u64();
        id.size = u64();
        id.seconds = static_cast<std::int64_t>(u64());
        id.nanoseconds = u32();
        return id;
    }

  private:
    std::uint64_t fixed(int n) {
        if (!ok_ || in_.size() - at_ < static_cast<std::size_t>(n)) {
            ok_ = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) {
            v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in_[at_ + i])) << (8 * i);
        }
        at_ += static_cast<std::size_t>(n);
        return v;
    }
    std::string_view in_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// Overwrites bytes already there and never grows the string, so the caller must have made room for
// n bytes at `at`.
void put_fixed(std::string& out, std::size_t at, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

FileIdentity FileIdentity::of(const struct stat& st) {
    FileIdentity id;
    id.present = true;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    id.nanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    return id;
}

std::string encode(const CommitRecord& record) {
    Writer w;
    w.bytes().assign(kMagic, sizeof kMagic);
    w.u32(0);  // the body's length, set below
    w.identity(record.directory);
    w.u32(static_cast<std::uint32_t>(record.steps.size()));
    for (const CommitStep& s : record.steps) {
        w.text(s.target);
        w.text(s.fresh);
        w.text(s.kept);
        w.identity(s.before);
        w.identity(s.after);
    }
    w.u8(record.has_log ? 1 : 0);
    if (record.has_log) {
        w.text(record.log);
        w.text(record.log_line);
        w.identity(record.log_before);
    }
    std::string out = std::move(w.bytes());
    // With no steps and no log the body is 37 (identity) + 4 (count) + 1 (flag) = 42 bytes, in a
    // record of 62.
    put_fixed(out, sizeof kMagic, out.size() - kHead, 4);
    // Taken only after the length is in place, because the sum covers the head as well.
    const std::uint64_t sum = fnv1a(out);
    out.resize(out.size() + kTail);
    put_fixed(out, out.size() - kTail, sum, 8);
    return out;
}

std::optional<CommitRecord> decode(std::string_view bytes) {
    // The size test comes first: it keeps memcmp inside the buffer and the subtraction below from
    // wrapping.
    if (bytes.size() < kHead + kTail || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        return std::nullopt;
    }
    Reader head(bytes.substr(sizeof kMagic, 4));
    const std::uint32_t length = head.u32();
    if (length != bytes.size() - kHead - kTail) return std::nullopt;
    Reader sum_reader(bytes.substr(bytes.size() - kTail));
    if (sum_reader.u64() != fnv1a(bytes.substr(0, bytes.size() - kTail))) return std::nullopt;

    Reader r(bytes.substr(kHead, length));
    CommitRecord record;
    record.directory = r.identity();
    const std::uint32_t steps = r.u32();
    // Testing ok() each round ends the loop at the first failed read, whatever count was stored.
    for (std::uint32_t i = 0; r.ok() && i < steps; ++i) {
        CommitStep s;
        s.target = r.text();
        s.fresh = r.text();
        s.kept = r.text();
        s.before = r.identity();
        s.after = r.identity();
        record.steps.push_back(std::move(s));
    }
    record.has_log = r.flag();
    if (record.has_log) {
        record.log = r.text();
        record.log_line = r.text();
        record.log_before = r.identity();
    }
    // Partly filled steps may be in the record by now; this one test discards them.
    if (!r.ok() || !r.at_end()) return std::nullopt;
    return record;
}

std::string relative_name(const std::string& dir, const std::string& path) {
    // The slash test stops a mere shared prefix: with dir "/bbs", "/bbs/USER.BBS" becomes
    // "USER.BBS" but "/bbs2/USER.BBS" stays whole.
    if (path.size() > dir.size() + 1 && path.compare(0, dir.size(), dir) == 0 &&
        path[dir.size()] == '/') {
        return path.substr(dir.size() + 1);
    }
    return path;
}

std::string stored_name(const std::string& dir, const std::string& stored) {
    if (!stored.empty() && stored[0] == '/') return stored;
    // An empty name would come back as the directory and a slash, so a step's empty `kept` has to
    // be tested before calling this.
    return dir + "/" + stored;
}

}  // namespace board
