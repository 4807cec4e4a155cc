/*
 * Reads the same bytes through a byte_reader over memory and one over a file, and expects the same
 * lines, bytes and positions from both. The helpers turn a whole read into one string, which makes
 * two readers easy to compare. The fixture writes the files and keeps their descriptors open until
 * TearDown, which runs after the readers local to a test are gone. The later tests pin down cut
 * lines, the stop byte, seeking, ranges and read errors.
 */
#include "platform/byte_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace dm {
namespace {

// Every way of reading, as one transcript, so that two readers over the
// same bytes can be compared whole.
std::string lines_of(byte_reader& r) {
    // The brackets show where each line ended, so the same bytes divided differently give a
    // different transcript.
    std::string t;
    std::string_view line;
    while (r.next_line(line)) t += "[" + std::string(line) + "]";
    return t;
}
std::string cut_lines_of(byte_reader& r, std::size_t size) {
    std::string t, line;
    while (r.read_line(line, size)) t += "[" + line + "]";
    return t;
}
std::string bytes_of(byte_reader& r) {
    std::string t;
    // c is an int so that the negative end mark stays distinct from the bytes, which are narrowed
    // only once they are known to be data.
    for (int c; (c = r.get()) >= 0;) t += static_cast<char>(c);
    return t;
}

class ByteReader : public ::testing::Test {
protected:
    // A reader over the bytes in a file, refilled every `chunk` bytes so
    // that lines cross the buffer's edges.
    byte_reader over_file(std::string_view bytes, int stop, std::size_t chunk) {
        // The count of open descriptors goes into the name, so each reader in a test gets a file
        // of its own: f0, f1 and so on.
        fds.push_back(::open(dir.write("f" + std::to_string(fds.size()), bytes).c_str(), O_RDONLY));
        return byte_reader(std::make_unique<file_range>(fds.back(), 0), 0, stop, chunk);
    }
    void TearDown() override {
        for (int fd : fds) ::close(fd);
    }
    test::temp_dir dir;
    std::vector<int> fds;
};

TEST_F(ByteReader, FileAndMemoryReadTheSame) {
    // At 101 bytes this line is longer than the chunks of 1, 3 and 16 but fits in one of 4096.
    const std::string long_line = std::string(100, 'x') + "\n";
    struct sample {
        std::string bytes;
        int stop;
    } samples[] = {
        {"", byte_reader::no_stop_byte},
        {"one\ntwo\r\nthree", byte_reader::no_stop_byte},
        {"a\n\n\nb\n", byte_reader::no_stop_byte},
        {long_line + "short\n" + long_line, byte_reader::no_stop_byte},
        {"head\nbo\x1A" "dy\nafter\n", 0x1A},
        {"\x1A" "nothing\n", 0x1A},
        {long_line + long_line + "tail\x1A", 0x1A},
    };
    for (const auto& s : samples) {
        // A chunk of 1 puts a buffer edge between any two bytes, even between CR and LF; 4096
        // takes each sample in one fill.
        for (std::size_t chunk : {1u, 3u, 16u, 4096u}) {
            SCOPED_TRACE(s.bytes + " chunk " + std::to_string(chunk));
            byte_reader mem(s.bytes, s.stop);
            byte_reader file = over_file(s.bytes, s.stop, chunk);
            EXPECT_EQ(lines_of(file), lines_of(mem));
            EXPECT_EQ(file.tell(), mem.tell());
            // Reading uses a reader up, so each way of reading starts with a fresh pair.
            byte_reader mem2(s.bytes, s.stop), file2 = over_file(s.bytes, s.stop, chunk);
            EXPECT_EQ(cut_lines_of(file2, 8), cut_lines_of(mem2, 8));
            byte_reader mem3(s.bytes, s.stop), file3 = over_file(s.bytes, s.stop, chunk);
            EXPECT_EQ(bytes_of(file3), bytes_of(mem3));
            byte_reader mem4(s.bytes, s.stop), file4 = over_file(s.bytes, s.stop, chunk);
            std::string a, b;
            EXPECT_TRUE(file4.read_rest(a));
            EXPECT_TRUE(mem4.read_rest(b));
            EXPECT_EQ(a, b);
        }
    }
}

TEST_F(ByteReader, LinesOfAnyLengthAndCutLines) {
    const std::string big(100000, 'b');
    byte_reader r = over_file(big + "\nend\n", byte_reader::no_stop_byte, 512);
    std::string_view line;
    ASSERT_TRUE(r.next_line(line));
    // The line spans 196 chunks of 512 bytes and still comes as one piece, its LF counted.
    EXPECT_EQ(line.size(), big.size() + 1);
    ASSERT_TRUE(r.next_line(line));
    EXPECT_EQ(line, "end\n");
    EXPECT_FALSE(r.next_line(line));

    // A cut line keeps size - 1 bytes and drops the rest with its LF.
    byte_reader c = over_file("abcdefgh\nij\n", byte_reader::no_stop_byte, 3);
    std::string cut;
    ASSERT_TRUE(c.read_line(cut, 5));
    EXPECT_EQ(cut, "abcd");
    // "efgh" and its LF are gone, so this read starts at the next line, which fits in four bytes
    // and keeps its LF.
    ASSERT_TRUE(c.read_line(cut, 5));
    EXPECT_EQ(cut, "ij\n");
}

TEST_F(ByteReader, StopByteStaysUntilSeekMovesPastIt) {
    // The literal is in two parts because the hex escape would otherwise take c and d as further
    // digits.
    byte_reader r = over_file("ab\x1A" "cd", 0x1A, 2);
    EXPECT_EQ(bytes_of(r), "ab");
    // The position is that of the stop byte itself, not the one after it, so a further get() ends
    // there again.
    EXPECT_EQ(r.tell(), 2u);
    EXPECT_EQ(r.get(), -1);
    ASSERT_TRUE(r.seek(3));
    EXPECT_EQ(bytes_of(r), "cd");
    // Back to the start, outside the window: the source is read again.
    ASSERT_TRUE(r.seek(0));
    int c = r.get();
    EXPECT_EQ(c, 'a');
    r.unget(c);
    EXPECT_EQ(r.get(), 'a');

    byte_reader m("xy", byte_reader::no_stop_byte);
    // The end of the data, here 2, is a valid place to seek to; one byte further is refused.
    EXPECT_FALSE(m.seek(3));
    EXPECT_TRUE(m.seek(2));
    EXPECT_EQ(m.get(), -1);
}

TEST_F(ByteReader, ARangeOfAFileEndsAtItsEnd) {
    int fd = ::open(dir.write("r", "0123456789").c_str(), O_RDONLY);
    fds.push_back(fd);
    // The range takes bytes 3 to 6, as its end of 7 is not included. The last 3 is the file
    // position of the first byte, so tell() counts from the start of the file: 3 + 4 = 7.
    byte_reader r(std::make_unique<file_range>(fd, 3, 7), 3);
    std::string rest;
    EXPECT_TRUE(r.read_rest(rest));
    EXPECT_EQ(rest, "3456");
    EXPECT_EQ(r.tell(), 7u);
}

TEST_F(ByteReader, AReadErrorIsNotTheEnd) {
    byte_reader r(std::make_unique<file_range>(-1, 0), 0);  // nothing to read
    std::string rest;
    EXPECT_TRUE(r.read_rest(rest));
    EXPECT_FALSE(r.read_error());

    int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);  // pread fails: EISDIR
    fds.push_back(fd);
    byte_reader d(std::make_unique<file_range>(fd, 0), 0);
    // The failure must reach the caller, who would otherwise take a file cut short for a whole
    // one.
    EXPECT_FALSE(d.read_rest(rest));
    EXPECT_TRUE(d.read_error());
}

}  // namespace
}  // namespace dm
