// The byte stream through which cooked meshes travel: the cooker stores into one, the SDK
// reads meshes back from one. Values are stored as their native in-memory bytes.
#pragma once

#include "physics/nx/NxFoundation.h"

class NxStream {
public:
    virtual ~NxStream() {}

    virtual NxU8 readByte() const = 0;
    virtual NxU16 readWord() const = 0;
    virtual NxU32 readDword() const = 0;
    virtual NxF32 readFloat() const = 0;
    virtual NxF64 readDouble() const = 0;
    virtual void readBuffer(void *buffer, NxU32 size) const = 0;

    virtual NxStream &storeByte(NxU8 b) = 0;
    virtual NxStream &storeWord(NxU16 w) = 0;
    virtual NxStream &storeDword(NxU32 d) = 0;
    virtual NxStream &storeFloat(NxF32 f) = 0;
    virtual NxStream &storeDouble(NxF64 f) = 0;
    virtual NxStream &storeBuffer(const void *buffer, NxU32 size) = 0;

    // Whether every read so far was satisfied in full. Streams that cannot tell (or never
    // fail) keep the default; readers of cooked data refuse a stream that reports a failure.
    virtual bool readOk() const { return true; }
};
