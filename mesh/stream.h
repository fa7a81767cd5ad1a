// The three byte streams cooked meshes travel through: a growing memory buffer the cooker writes
// into, a cursor over bytes in memory the SDK reads from, and the same interface over a file.
// Values are stored as their native in-memory bytes, with no header, padding or conversion.
#pragma once

#include <cstdio>
#include <string>

#include "physics/nx/NxStream.h"

// A stream over a file opened for reading (load) or writing. A file that does not open, a read
// that finds the file ended and a write that does not go through are reported once on standard
// error; from then on reads give zeros and readOk() / writeOk() say false, so no value read
// past the end is ever handed on as if it came from the file.
class UserStream : public NxStream {
public:
    UserStream(const char *filename, bool load);
    ~UserStream() override;
    UserStream(const UserStream &) = delete;
    UserStream &operator=(const UserStream &) = delete;

    NxU8 readByte() const override;
    NxU16 readWord() const override;
    NxU32 readDword() const override;
    NxF32 readFloat() const override;
    NxF64 readDouble() const override;
    void readBuffer(void *buffer, NxU32 size) const override;

    NxStream &storeByte(NxU8 b) override;
    NxStream &storeWord(NxU16 w) override;
    NxStream &storeDword(NxU32 d) override;
    NxStream &storeFloat(NxF32 f) override;
    NxStream &storeDouble(NxF64 f) override;
    NxStream &storeBuffer(const void *buffer, NxU32 size) override;

    bool readOk() const override { return file && !readFailed; }
    bool writeOk() const { return file && !writeFailed; }

    FILE *file = nullptr; ///< the open file; null if opening failed

private:
    void read(void *value, NxU32 size) const;
    void write(const void *value, NxU32 size);

    std::string path; ///< for messages
    mutable bool readFailed = false;
    bool writeFailed = false;
};

// A growing buffer that owns its bytes. Storage grows only when a store does not fit, and then to
// what is needed plus 4096 bytes, so a cooker's many small stores reallocate rarely.
class MemoryWriteBuffer : public NxStream {
public:
    MemoryWriteBuffer() = default;
    ~MemoryWriteBuffer() override;
    MemoryWriteBuffer(const MemoryWriteBuffer &) = delete;
    MemoryWriteBuffer &operator=(const MemoryWriteBuffer &) = delete;

    // Forgets the bytes but keeps the storage for the next stores.
    void clear() { size = 0; }

    // A write buffer is only written: reading from one is a programming error and ends the
    // program.
    NxU8 readByte() const override;
    NxU16 readWord() const override;
    NxU32 readDword() const override;
    NxF32 readFloat() const override;
    NxF64 readDouble() const override;
    void readBuffer(void *buffer, NxU32 size) const override;

    NxStream &storeByte(NxU8 b) override;
    NxStream &storeWord(NxU16 w) override;
    NxStream &storeDword(NxU32 d) override;
    NxStream &storeFloat(NxF32 f) override;
    NxStream &storeDouble(NxF64 f) override;
    NxStream &storeBuffer(const void *buffer, NxU32 size) override;

    NxU32 size = 0;        ///< bytes written so far
    NxU32 capacity = 0;    ///< bytes of storage held
    NxU8 *data = nullptr;  ///< the storage; null exactly while capacity is 0
};

// A cursor over bytes that someone else owns and keeps unchanged while it reads. Given a length,
// it never reads past it: a read that would gives zeros and makes readOk() false, so readers of
// untrusted bytes can refuse them. Without a length it trusts the caller to read no more than
// was stored, as when reading back what a cooker has just written.
class MemoryReadBuffer : public NxStream {
public:
    explicit MemoryReadBuffer(const NxU8 *data);
    MemoryReadBuffer(const NxU8 *data, NxU32 length);
    ~MemoryReadBuffer() override = default;

    NxU8 readByte() const override;
    NxU16 readWord() const override;
    NxU32 readDword() const override;
    NxF32 readFloat() const override;
    NxF64 readDouble() const override;
    void readBuffer(void *buffer, NxU32 size) const override;

    // A read buffer is only read: storing into one is a programming error and ends the program.
    NxStream &storeByte(NxU8 b) override;
    NxStream &storeWord(NxU16 w) override;
    NxStream &storeDword(NxU32 d) override;
    NxStream &storeFloat(NxF32 f) override;
    NxStream &storeDouble(NxF64 f) override;
    NxStream &storeBuffer(const void *buffer, NxU32 size) override;

    bool readOk() const override { return !readFailed; }

    mutable const NxU8 *cursor; ///< the next byte to read

private:
    template <typename T> T readValue() const;

    const NxU8 *end = nullptr; ///< one past the last readable byte, when bounded
    bool bounded = false;      ///< whether a length was given
    mutable bool readFailed = false;
};
