// Reading whole files for the loaders: the text when it can be read, and in
// words why when it cannot.
#include "stand_in_host/file_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace vek::host {
namespace {

namespace fs = std::filesystem;

TEST(FileText, ReadsAWholeFileOrSaysWhyNot) {
    const fs::path dir = fs::path(VEK_BINARY_DIR) / "file_text_test";
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    std::ofstream(dir / "ten.txt") << "0123456789";
    std::ofstream(dir / "locked.txt") << "x";
    fs::permissions(dir / "locked.txt", fs::perms::none);
    // A pipe has no size to check beforehand: its bound holds while it is read.
    const fs::path pipe = dir / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(pipe) << std::string(100, 'p'); });

    std::string text;
    EXPECT_EQ(read_file_text((dir / "ten.txt").string(), 10, text), "");
    EXPECT_EQ(text, "0123456789");
    EXPECT_EQ(read_file_text((dir / "ten.txt").string(), 9, text), "larger than 9 bytes");
    EXPECT_EQ(read_file_text((dir / "pipe").string(), 99, text), "larger than 99 bytes");
    EXPECT_EQ(text, "");
    writer.join();
    EXPECT_EQ(read_file_text((dir / "missing.txt").string(), 10, text), "no such file");
    EXPECT_EQ(read_file_text((dir / "ten.txt" / "below").string(), 10, text), "no such file");
    EXPECT_EQ(read_file_text((dir / "folder").string(), 10, text), "it is a folder");
    EXPECT_EQ(why_unreadable((dir / "folder").string()), "it is a folder");
    EXPECT_EQ(why_unreadable((dir / "missing.txt").string()), "no such file");
    // The superuser reads every file whatever its permissions say.
    if (geteuid() != 0) {
        EXPECT_EQ(read_file_text((dir / "locked.txt").string(), 10, text), "permission denied");
        EXPECT_EQ(why_unreadable((dir / "locked.txt").string()), "permission denied");
    }
}

}  // namespace
}  // namespace vek::host
