// Host errors as DOS error numbers, and the I/O error stop.
#include "common/errors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

using board::IoOp;

// The number depends on the operation as well as on errno: EIO gives 100 for a read and 101 for a
// write, so dos_error needs both arguments. Several host errors share one number, such as EMFILE
// and ENFILE, which both give 4.
TEST(Errors, HostErrorsBecomeDosNumbers) {
    struct Case {
        int host;
        IoOp op;
        int dos;
    };
    const Case cases[] = {
        {ENOENT, IoOp::kOpen, 2},    {ENOTDIR, IoOp::kOpen, 3},   {ENAMETOOLONG, IoOp::kOpen, 3},
        {EMFILE, IoOp::kOpen, 4},    {ENFILE, IoOp::kOpen, 4},    {EACCES, IoOp::kOpen, 5},
        {EPERM, IoOp::kOther, 5},    {EROFS, IoOp::kWrite, 5},    {EISDIR, IoOp::kOpen, 5},
        {EXDEV, IoOp::kOther, 17},   {ENOSPC, IoOp::kWrite, 101}, {EFBIG, IoOp::kWrite, 101},
        {EDQUOT, IoOp::kWrite, 101}, {EIO, IoOp::kRead, 100},     {EIO, IoOp::kWrite, 101},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(board::dos_error(c.host, c.op), c.dos) << "errno " << c.host;
    }
}

TEST(Errors, MissingNameIsFileOrPathNotFound) {
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/errors_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    EXPECT_EQ(board::missing_name_error(dir + "/NOFILE.DAT"), 2);
    EXPECT_EQ(board::missing_name_error(dir + "/NODIR/NOFILE.DAT"), 3);
    const std::string plain = dir + "/plain";
    // If creat fails it returns -1, and close then fails too, so this one check covers both calls.
    ASSERT_EQ(::close(::creat(plain.c_str(), 0644)), 0);
    EXPECT_EQ(board::missing_name_error(plain + "/NOFILE.DAT"), 3);  // not a directory
    ::unlink(plain.c_str());
    ::rmdir(dir.c_str());
}

TEST(Errors, StopCarriesNumberAndPlace) {
    try {
        board::io_stop(5, "NEWTYPE/open");
        FAIL() << "io_stop returned";
    } catch (const board::IoError& error) {
        EXPECT_EQ(error.code, 5);
        EXPECT_EQ(board::runtime_error_line(error), "Runtime error 5 at NEWTYPE/open.");
    }
    // io_stop_errno gets only the operation and the place and takes the error from errno, so errno
    // is set right before the call. ENOSPC on a write becomes 101.
    errno = ENOSPC;
    try {
        board::io_stop_errno(IoOp::kWrite, "OUTP/report/write");
        FAIL() << "io_stop_errno returned";
    } catch (const board::IoError& error) {
        EXPECT_EQ(board::runtime_error_line(error), "Runtime error 101 at OUTP/report/write.");
    }
}

}  // namespace
