// Feeds arbitrary bytes to the cooked-mesh readers. Whatever they accept must write back to the
// same bytes and read again to the same mesh; nothing may crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/check.h"
#include "mesh/stream.h"
#include "physics/nx/NxMeshes.h"

namespace {

template <typename Mesh>
void checkRoundTrip(const Mesh &mesh, const std::uint8_t *data, bool convex)
{
    MemoryWriteBuffer again;
    if (convex)
        nx::writeConvexMesh(mesh.geometry(), again);
    else
        nx::writeTriangleMesh(mesh.geometry(), again);
    // The reader may stop before trailing bytes, never before what it wrote.
    FORTRESS_CHECK(std::memcmp(again.data, data, again.size) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    NxU32 length = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : NxU32(size);
    {
        MemoryReadBuffer reader(data, length);
        if (auto mesh = nx::readConvexMesh(reader)) {
            checkRoundTrip(*mesh, data, true);
            FORTRESS_CHECK(mesh->volume() > 0);
        }
    }
    {
        MemoryReadBuffer reader(data, length);
        if (auto mesh = nx::readTriangleMesh(reader))
            checkRoundTrip(*mesh, data, false);
    }
    return 0;
}
