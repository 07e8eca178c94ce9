// A fresh directory for tests that touch files, removed again with everything in it, and small
// helpers to put bytes into files and read them back.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace scratch {

// Ties a directory under TMPDIR, or under /tmp when that is unset or empty, to the lifetime of one
// object: the constructor makes it and the destructor deletes it, so copying is ruled out because
// two owners would delete the same tree. Tests build paths with operator/ and hand them to the
// free functions, of which write_file, read_file and mode_of throw when the file cannot be opened
// or examined, so that a broken setup stops the test. files_of joins list and read_file into one
// map, which a test can compare whole.
class Dir {
  public:
    Dir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/unit.XXXXXX";
        // mkdtemp overwrites the six X's in place, so it needs a writable buffer that ends in a
        // NUL.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = name.data();
    }
    ~Dir() {
        // The chmod comes first because rm cannot empty a directory whose permissions a test has
        // taken away.
        const std::string command =
            "chmod -R u+rwX '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
        int ignored = std::system(command.c_str());
        (void)ignored;
    }
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Names in the directory, sorted.
    std::vector<std::string> list() const {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(path_.c_str())) {
            while (dirent* e = ::readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::string path_;
};

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

inline mode_t mode_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
    return st.st_mode & 07777;
}

// Every file of a directory by name, with its bytes.
using Files = std::map<std::string, std::string>;

inline Files files_of(const Dir& dir) {
    Files out;
    for (const std::string& name : dir.list()) out[name] = read_file(dir / name);
    return out;
}

}  // namespace scratch
