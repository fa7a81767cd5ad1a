// The memory and file streams: growth of the write buffer, byte layout, exact round trips, and
// what a stream does with a missing file, a short file, a full disk or a read past the end.
#include "mesh/stream.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Puts the name behind a prefix in the build directory. Only the last path component becomes a
// file name, so a name containing slashes points into directories that must already exist.
std::string tempPath(const char *name)
{
    return std::string(FORTRESS_BINARY_DIR) + "/stream_test_" + name;
}

// Reads through istreambuf_iterator, which takes raw characters and skips no whitespace, so the
// result can be compared byte for byte. A file that cannot be opened gives an empty vector.
std::vector<NxU8> fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<NxU8>(std::istreambuf_iterator<char>(in), {});
}

TEST(MemoryWriteBuffer, GrowsToNeedPlus4096AndKeepsItsBytes)
{
    MemoryWriteBuffer buffer;
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.capacity, 0u);

    std::vector<NxU8> first(10), second(4096), third(1, 0xEE);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = NxU8(i + 1);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = NxU8(i * 7);

    // An empty buffer needs 10 bytes for this store, so the capacity becomes 10 + 4096 = 4106.
    buffer.storeBuffer(first.data(), 10);
    EXPECT_EQ(buffer.size, 10u);
    EXPECT_EQ(buffer.capacity, 4106u);
    const NxU8 *storage = buffer.data;

    // Fills the buffer to its last byte: 10 + 4096 is exactly the capacity, the largest store that
    // still fits.
    buffer.storeBuffer(second.data(), 4096);
    EXPECT_EQ(buffer.size, 4106u);
    EXPECT_EQ(buffer.capacity, 4106u);
    EXPECT_EQ(buffer.data, storage) << "a store that fits must not reallocate";

    // One byte more than fits. The need is now 4107, so the capacity becomes 4107 + 4096 = 8203,
    // and the earlier bytes must survive the move to larger storage.
    buffer.storeBuffer(third.data(), 1);
    EXPECT_EQ(buffer.size, 4107u);
    EXPECT_EQ(buffer.capacity, 8203u);
    EXPECT_EQ(0, std::memcmp(buffer.data, first.data(), 10));
    EXPECT_EQ(0, std::memcmp(buffer.data + 10, second.data(), 4096));
    EXPECT_EQ(buffer.data[4106], 0xEE);

    // A null pointer is accepted when the length is zero, and the size does not change.
    buffer.storeBuffer(nullptr, 0);
    EXPECT_EQ(buffer.size, 4107u);
}

TEST(MemoryWriteBuffer, ClearKeepsStorageAndWritesFromTheStart)
{
    MemoryWriteBuffer buffer;
    // The first dword sets the capacity to 4 + 4096 = 4100 and the second fits in it, so the
    // pointer taken next stays valid for the rest of the test.
    buffer.storeDword(0xAAAAAAAAu).storeDword(0xBBBBBBBBu);
    const NxU8 *storage = buffer.data;
    buffer.clear();
    EXPECT_EQ(buffer.size, 0u);
    EXPECT_EQ(buffer.capacity, 4100u);
    EXPECT_EQ(buffer.data, storage);

    buffer.storeWord(0x0102);
    EXPECT_EQ(buffer.size, 2u);
    EXPECT_EQ(buffer.data, storage);
    // Without a length the reader does not stop at buffer.size, so it can look at bytes left from
    // before the clear. Bytes 0 and 1 hold the new word; bytes 2 and 3 are still the upper half of
    // the first dword.
    MemoryReadBuffer reader(buffer.data);
    EXPECT_EQ(reader.readWord(), 0x0102);
    EXPECT_EQ(reader.readWord(), 0xAAAA) << "the new word went to the start, over the first dword";
}

TEST(MemoryStreams, StoreWordIsLittleEndianAndReadsBack)
{
    MemoryWriteBuffer buffer;
    buffer.storeWord(0x1234);
    ASSERT_EQ(buffer.size, 2u);
    EXPECT_EQ(buffer.data[0], 0x34);
    EXPECT_EQ(buffer.data[1], 0x12);

    MemoryReadBuffer reader(buffer.data);
    EXPECT_EQ(reader.readWord(), 0x1234);
    EXPECT_EQ(reader.cursor, buffer.data + 2);
}

// Every value kind in a row at odd offsets, so that no read may rely on alignment.
void storeSequence(NxStream &stream)
{
    // The array includes its terminating zero, so seven bytes are stored and the text can be
    // compared as a C string after reading.
    const char text[] = "cooked";
    stream.storeByte(0xA5)
        .storeDword(0xDEADBEEFu)
        .storeWord(0xBEEF)
        .storeFloat(-1.5f)
        .storeDouble(3.25)
        .storeBuffer(text, sizeof text)
        .storeByte(0x5A);
}

// The stream holds no type marks, so the reads must repeat the order and widths of storeSequence
// exactly; a change to one needs the same change to the other. The single readOk at the end is
// enough, because a failed read leaves the stream failed.
void expectSequence(const NxStream &stream)
{
    EXPECT_EQ(stream.readByte(), 0xA5);
    EXPECT_EQ(stream.readDword(), 0xDEADBEEFu);
    EXPECT_EQ(stream.readWord(), 0xBEEF);
    EXPECT_EQ(stream.readFloat(), -1.5f);
    EXPECT_EQ(stream.readDouble(), 3.25);
    char text[7] = {};
    stream.readBuffer(text, sizeof text);
    EXPECT_STREQ(text, "cooked");
    EXPECT_EQ(stream.readByte(), 0x5A);
    EXPECT_TRUE(stream.readOk());
}

// One term per store in storeSequence, in the same order, 27 bytes in all. A value added there
// needs its term here.
const size_t SEQUENCE_BYTES = 1 + 4 + 2 + 4 + 8 + 7 + 1;

TEST(MemoryStreams, MixedValuesReadBackInOrder)
{
    MemoryWriteBuffer buffer;
    storeSequence(buffer);
    ASSERT_EQ(buffer.size, SEQUENCE_BYTES);
    MemoryReadBuffer unbounded(buffer.data);
    expectSequence(unbounded);
    // The last read ends exactly at the given length, which must not count as reading past it.
    MemoryReadBuffer bounded(buffer.data, buffer.size);
    expectSequence(bounded);
}

TEST(UserStream, FileHoldsTheSameBytesAsMemoryAndReadsBack)
{
    std::string path = tempPath("sequence.bin");
    {
        // The block ends the writer's life before the file is examined. Bytes may wait in the
        // file's buffer until the stream is closed, so reading the file earlier could find it
        // short.
        UserStream out(path.c_str(), false);
        ASSERT_NE(out.file, nullptr);
        storeSequence(out);
        EXPECT_TRUE(out.writeOk());
    }
    MemoryWriteBuffer memory;
    storeSequence(memory);
    EXPECT_EQ(fileBytes(path), std::vector<NxU8>(memory.data, memory.data + memory.size));

    UserStream in(path.c_str(), true);
    expectSequence(in);
}

// Floats are compared as bits because a NaN is unequal even to itself, while -0 and +0 compare
// equal and would hide a lost sign.
std::uint32_t floatBits(float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

TEST(MemoryStreams, FloatsAndDoublesRoundTripBitForBit)
{
    const std::uint32_t floats[] = {
        0x7F800000u, // +infinity
        0xFF800000u, // -infinity
        0x7FC12345u, // quiet NaN with a payload
        0xFFC00001u, // negative quiet NaN
        0x7F800001u, // signalling NaN
        0x80000000u, // -0
        0x00000001u, // smallest denormal
        0x7F7FFFFFu, // largest finite
    };
    // In order: a quiet NaN with a payload, a signalling NaN, -infinity and -0.
    const std::uint64_t doubles[] = {0x7FF8000000ABCDEFull, 0x7FF0000000000001ull,
                                     0xFFF0000000000000ull, 0x8000000000000000ull};

    MemoryWriteBuffer buffer;
    for (std::uint32_t bits : floats) {
        float f;
        // Copies the bits instead of converting the integer's value, which would give a large
        // ordinary number.
        std::memcpy(&f, &bits, sizeof f);
        buffer.storeFloat(f);
    }
    for (std::uint64_t bits : doubles) {
        double d;
        std::memcpy(&d, &bits, sizeof d);
        buffer.storeDouble(d);
    }
    // The floats were stored first and without gaps, so the buffer must begin with the same bytes
    // as the array in memory.
    ASSERT_EQ(0, std::memcmp(buffer.data, floats, sizeof floats));

    MemoryReadBuffer reader(buffer.data, buffer.size);
    for (std::uint32_t bits : floats)
        EXPECT_EQ(floatBits(reader.readFloat()), bits) << std::hex << bits;
    for (std::uint64_t bits : doubles) {
        double d = reader.readDouble();
        std::uint64_t got;
        std::memcpy(&got, &d, sizeof got);
        EXPECT_EQ(got, bits) << std::hex << bits;
    }
    EXPECT_TRUE(reader.readOk());
}

TEST(MemoryReadBuffer, ReadPastItsLengthGivesZerosAndStaysFailed)
{
    // The first dword takes four bytes and leaves two. The next one must return 0, not a partial
    // 0xFFFF, and leave the cursor at byte 4. The word after it would fit in the remaining two
    // bytes, but the earlier failure makes it 0 as well.
    const NxU8 bytes[6] = {1, 0, 0, 0, 0xFF, 0xFF};
    MemoryReadBuffer reader(bytes, sizeof bytes);
    EXPECT_EQ(reader.readDword(), 1u);
    EXPECT_TRUE(reader.readOk());
    EXPECT_EQ(reader.readDword(), 0u) << "only two bytes were left";
    EXPECT_FALSE(reader.readOk());
    EXPECT_EQ(reader.readWord(), 0u) << "after a short read nothing further is trusted";
    EXPECT_EQ(reader.cursor, bytes + 4);

    // With length zero the limit has to be tested before the pointer is used, since there is
    // nothing behind it.
    MemoryReadBuffer empty(nullptr, 0);
    EXPECT_EQ(empty.readByte(), 0u);
    EXPECT_FALSE(empty.readOk());
}

TEST(UserStream, MissingFileIsReportedAndReadsGiveZeros)
{
    std::string path = tempPath("no/such/dir/mesh.bin");
    testing::internal::CaptureStderr();
    UserStream in(path.c_str(), true);
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(in.file, nullptr);
    EXPECT_NE(message.find("cannot open \"" + path + "\" for reading"), std::string::npos)
        << message;

    EXPECT_EQ(in.readDword(), 0u);
    EXPECT_EQ(in.readDouble(), 0.0);
    // Filled with x beforehand, so the zeros found afterwards must have been written by
    // readBuffer.
    char text[4] = {'x', 'x', 'x', 'x'};
    in.readBuffer(text, sizeof text);
    EXPECT_EQ(std::string(text, 4), std::string(4, '\0'));
    EXPECT_FALSE(in.readOk());

    testing::internal::CaptureStderr();
    UserStream out(path.c_str(), false);
    // Storing to a stream that did not open must be harmless and still return the stream, so that
    // calls can be chained; the failure shows in writeOk.
    out.storeDword(7).storeBuffer(text, sizeof text);
    message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("for writing"), std::string::npos) << message;
    EXPECT_FALSE(out.writeOk());
}

TEST(UserStream, ShortFileIsReportedOnceAndReadsGiveZeros)
{
    std::string path = tempPath("short.bin");
    {
        // The temporary stream is destroyed at the end of the statement, which closes the file
        // with its three bytes before it is opened for reading.
        std::ofstream(path, std::ios::binary) << "abc";
    }
    UserStream in(path.c_str(), true);
    ASSERT_NE(in.file, nullptr);
    EXPECT_EQ(in.readWord(), 'a' | 'b' << 8);
    // The capture spans both failing reads, and the exact comparison below allows one message
    // only, so the second read must fail silently.
    testing::internal::CaptureStderr();
    EXPECT_EQ(in.readDword(), 0u) << "one byte left, not four";
    EXPECT_EQ(in.readByte(), 0u) << "after a short read nothing further is trusted";
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(in.readOk());
    EXPECT_EQ(message, "UserStream: \"" + path + "\" ends before the data read from it\n");
}

TEST(UserStream, FullDiskIsReported)
{
    // /dev/full is a Linux device that opens normally but refuses every write for lack of space.
    // At 65536 bytes the block is meant to be too large to wait in the file's buffer, so the error
    // appears during the store itself.
    std::vector<NxU8> block(1 << 16, 0x42);
    testing::internal::CaptureStderr();
    {
        UserStream big("/dev/full", false);
        ASSERT_NE(big.file, nullptr);
        big.storeBuffer(block.data(), NxU32(block.size()));
        EXPECT_FALSE(big.writeOk());
    }
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, "UserStream: writing \"/dev/full\" failed: No space left on device\n");

    // A small write waits in the file's buffer and fails only when the file is closed.
    testing::internal::CaptureStderr();
    {
        // Four bytes are only buffered, so writeOk is still true here. The message comes when the
        // stream is destroyed at the end of the block, too late for writeOk to tell the caller.
        UserStream small("/dev/full", false);
        small.storeDword(1);
        EXPECT_TRUE(small.writeOk());
    }
    message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, "UserStream: writing \"/dev/full\" failed: No space left on device\n");
}

// EXPECT_DEATH runs its statement in a child process and matches the child's standard error, so
// the test itself goes on after each failed check. Both buffers share the NxStream interface, and
// the direction a buffer does not support ends the program instead of returning a value.
TEST(MemoryStreamsDeathTest, ReadingAWriteBufferOrWritingAReadBufferEndsTheProgram)
{
    MemoryWriteBuffer writer;
    EXPECT_DEATH(writer.readDword(), "Check failed: 0, file stream.cpp");
    NxU8 byte = 0;
    MemoryReadBuffer reader(&byte, 1);
    EXPECT_DEATH(reader.storeByte(1), "Check failed: 0, file stream.cpp");
}

} // namespace
