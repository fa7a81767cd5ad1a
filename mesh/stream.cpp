/*
 * Moves raw native bytes between the mesh cooker, memory and files. The typed calls a stream
 * supports are thin wrappers over one block routine, and that routine alone deals with bounds,
 * growth and failure. In the two readable streams a failure is sticky, so a caller may read a
 * whole record and ask readOk() once at the end. A read buffer only borrows its bytes: when it is
 * built over a write buffer's data and size, that write buffer must stay alive and receive no more
 * stores until the reading is done.
 */
#include "mesh/stream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/check.h"
#include "common/outside_file.h"

// UserStream

UserStream::UserStream(const char *filename, bool load) : path(filename ? filename : "")
{
    // A stream read back is outside data: only a regular file, of a bounded size.
    std::string why = filename ? "" : "no file name";
    std::uint64_t size = 0;
    if (filename && load)
        file = openOutsideStream(filename, size, why);
    else if (filename)
        file = std::fopen(filename, "wb");
    // errno is consulted only when nothing has given a reason yet, as after a failed fopen.
    if (!file && why.empty())
        why = std::strerror(errno);
    if (!file)
        std::fprintf(stderr, "UserStream: cannot open \"%s\" for %s: %s\n", path.c_str(),
                     load ? "reading" : "writing", why.c_str());
}

UserStream::~UserStream()
{
    if (!file)
        return;
    // Buffered bytes reach the disk only here; a full disk shows up at this point.
    if (std::fclose(file) != 0 && !writeFailed)
        std::fprintf(stderr, "UserStream: writing \"%s\" failed: %s\n", path.c_str(),
                     std::strerror(errno));
}

void UserStream::read(void *value, NxU32 size) const
{
    // Size 0 needs its own test because fread returns 0 for it, which would look like a failure.
    // Asking for one item of size bytes makes a partial read count as none.
    if (readOk() && (size == 0 || std::fread(value, size, 1, file) == 1))
        return;
    // Also wipes what a short read did deliver: with 3 bytes left of a 4-byte value, the caller
    // gets 0 and not a mixture.
    std::memset(value, 0, size);
    if (file && !readFailed)
        std::fprintf(stderr, "UserStream: \"%s\" ends before the data read from it\n",
                     path.c_str());
    // Set after the message test above, so that the first short read is reported and later ones
    // are silent.
    readFailed = true;
}

void UserStream::write(const void *value, NxU32 size)
{
    // After one failure the later stores are dropped, so nothing is written behind a gap.
    if (writeOk() && (size == 0 || std::fwrite(value, size, 1, file) == 1))
        return;
    if (file && !writeFailed)
        std::fprintf(stderr, "UserStream: writing \"%s\" failed: %s\n", path.c_str(),
                     std::strerror(errno));
    // Also keeps the destructor from reporting the same file a second time.
    writeFailed = true;
}

// v needs no initial value: read() fills all of it, with file bytes or with zeros.
NxU8 UserStream::readByte() const { NxU8 v; read(&v, sizeof v); return v; }
NxU16 UserStream::readWord() const { NxU16 v; read(&v, sizeof v); return v; }
NxU32 UserStream::readDword() const { NxU32 v; read(&v, sizeof v); return v; }
NxF32 UserStream::readFloat() const { NxF32 v; read(&v, sizeof v); return v; }
NxF64 UserStream::readDouble() const { NxF64 v; read(&v, sizeof v); return v; }
void UserStream::readBuffer(void *buffer, NxU32 size) const { read(buffer, size); }

NxStream &UserStream::storeByte(NxU8 b) { write(&b, sizeof b); return *this; }
NxStream &UserStream::storeWord(NxU16 w) { write(&w, sizeof w); return *this; }
NxStream &UserStream::storeDword(NxU32 d) { write(&d, sizeof d); return *this; }
NxStream &UserStream::storeFloat(NxF32 f) { write(&f, sizeof f); return *this; }
NxStream &UserStream::storeDouble(NxF64 f) { write(&f, sizeof f); return *this; }
NxStream &UserStream::storeBuffer(const void *buffer, NxU32 size)
{
    write(buffer, size);
    return *this;
}

// MemoryWriteBuffer

MemoryWriteBuffer::~MemoryWriteBuffer()
{
    delete[] data;
}

NxU8 MemoryWriteBuffer::readByte() const { FORTRESS_CHECK(0); return 0; }
NxU16 MemoryWriteBuffer::readWord() const { FORTRESS_CHECK(0); return 0; }
NxU32 MemoryWriteBuffer::readDword() const { FORTRESS_CHECK(0); return 0; }
NxF32 MemoryWriteBuffer::readFloat() const { FORTRESS_CHECK(0); return 0; }
NxF64 MemoryWriteBuffer::readDouble() const { FORTRESS_CHECK(0); return 0; }
void MemoryWriteBuffer::readBuffer(void *, NxU32) const { FORTRESS_CHECK(0); }

NxStream &MemoryWriteBuffer::storeByte(NxU8 b) { return storeBuffer(&b, sizeof b); }
NxStream &MemoryWriteBuffer::storeWord(NxU16 w) { return storeBuffer(&w, sizeof w); }
NxStream &MemoryWriteBuffer::storeDword(NxU32 d) { return storeBuffer(&d, sizeof d); }
NxStream &MemoryWriteBuffer::storeFloat(NxF32 f) { return storeBuffer(&f, sizeof f); }
NxStream &MemoryWriteBuffer::storeDouble(NxF64 f) { return storeBuffer(&f, sizeof f); }

NxStream &MemoryWriteBuffer::storeBuffer(const void *buffer, NxU32 count)
{
    if (count == 0)
        return *this;
    // The check below subtracts because size + count + slack could itself wrap. Its right side
    // cannot wrap either, since each earlier store left size at least slack below the maximum.
    const NxU32 slack = 4096;
    // The byte count is 32 bits wide; a buffer that would pass 4 GiB cannot be described.
    FORTRESS_CHECK(count <= 0xFFFFFFFFu - slack - size);
    NxU32 needed = size + count;
    // From empty, a store of 10 bytes allocates 4106. Another 4096 bytes then fit exactly, and one
    // byte more needs 4107 and raises the capacity to 8203.
    if (needed > capacity) {
        capacity = needed + slack;
        NxU8 *newData = new (std::nothrow) NxU8[capacity];
        FORTRESS_CHECK(newData!=0);
        if (data) {
            std::memcpy(newData, data, size);
            delete[] data;
        }
        // The storage has moved, so pointers taken from data before this store are stale.
        data = newData;
    }
    std::memcpy(data + size, buffer, count);
    size = needed;
    return *this;
}

// MemoryReadBuffer

MemoryReadBuffer::MemoryReadBuffer(const NxU8 *data) : cursor(data) {}

// A null pointer holds no bytes, whatever length comes with it.
MemoryReadBuffer::MemoryReadBuffer(const NxU8 *data, NxU32 length)
    : cursor(data), end(data ? data + length : data), bounded(true)
{
}

// Copying through readBuffer lets a value start at any address, such as a dword that follows a
// single byte.
template <typename T> T MemoryReadBuffer::readValue() const
{
    T value{};
    readBuffer(&value, sizeof value);
    return value;
}

NxU8 MemoryReadBuffer::readByte() const { return readValue<NxU8>(); }
NxU16 MemoryReadBuffer::readWord() const { return readValue<NxU16>(); }
NxU32 MemoryReadBuffer::readDword() const { return readValue<NxU32>(); }
NxF32 MemoryReadBuffer::readFloat() const { return readValue<NxF32>(); }
NxF64 MemoryReadBuffer::readDouble() const { return readValue<NxF64>(); }

void MemoryReadBuffer::readBuffer(void *buffer, NxU32 size) const
{
    if (size == 0)
        return;
    // Compares with the bytes left, so the cursor never passes end. With 6 bytes, one readDword
    // takes 4; a second finds 2 left, gives 0 and leaves the cursor in place. A readByte after
    // that gives 0 too, although bytes remain.
    if (readFailed || (bounded && size > NxU32(end - cursor))) {
        // Everything after a short read is suspect: stay failed, hand on zeros.
        std::memset(buffer, 0, size);
        readFailed = true;
        return;
    }
    std::memcpy(buffer, cursor, size);
    cursor += size;
}

NxStream &MemoryReadBuffer::storeByte(NxU8) { FORTRESS_CHECK(0); return *this; }
NxStream &MemoryReadBuffer::storeWord(NxU16) { FORTRESS_CHECK(0); return *this; }
NxStream &MemoryReadBuffer::storeDword(NxU32) { FORTRESS_CHECK(0); return *this; }
NxStream &MemoryReadBuffer::storeFloat(NxF32) { FORTRESS_CHECK(0); return *this; }
NxStream &MemoryReadBuffer::storeDouble(NxF64) { FORTRESS_CHECK(0); return *this; }
NxStream &MemoryReadBuffer::storeBuffer(const void *, NxU32) { FORTRESS_CHECK(0); return *this; }
