// Accessors of the glTF reader: bounds checked, then read.
#include "model/gltf_accessors.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace gltfreading {

// Turns a glTF accessor index into a checked view of its elements, and single stored components
// into floats. elementsOf follows the accessor to its buffer view and on to the buffer, and
// refuses at the first link that does not hold, so each later step can index with what the earlier
// ones passed. The component sizes here feed its stride and bounds arithmetic, with 0 standing for
// a type not handled. component makes no bounds check of its own, so its pointer must already lie
// within range.
int componentBytes(int componentType)
{
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return 4;
    default:
        return 0;
    }
}

namespace {

const char *typeName(int type)
{
    switch (type) {
    case TINYGLTF_TYPE_SCALAR:
        return "SCALAR";
    case TINYGLTF_TYPE_VEC2:
        return "VEC2";
    case TINYGLTF_TYPE_VEC3:
        return "VEC3";
    case TINYGLTF_TYPE_VEC4:
        return "VEC4";
    default:
        return "another type";
    }
}

} // namespace

float component(const unsigned char *p, int componentType, bool normalized)
{
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float v;
        // Copied bytewise because p need not be aligned for a float.
        std::memcpy(&v, p, 4);
        return v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return normalized ? p[0] / 255.0f : p[0];
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
        const float v = static_cast<signed char>(p[0]);
        // The signed range has one more negative value: -128 / 127 is about -1.008, which the max
        // brings back to -1.
        return normalized ? std::max(v / 127.0f, -1.0f) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? v / 65535.0f : v;
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? std::max(v / 32767.0f, -1.0f) : v;
    }
    // Every type not listed above is read as four unsigned bytes, with normalized ignored;
    // integers above 2^24 may be rounded in the float.
    default: {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return static_cast<float>(v);
    }
    }
}

Elements elementsOf(const tg::Model &gltf_, int index, const char *what, int type,
                    std::initializer_list<int> componentTypes)
{
    const std::string which = std::string(what) + " accessor " + std::to_string(index);
    if (index < 0 || size_t(index) >= gltf_.accessors.size())
        refuse(which + " does not exist");
    const tg::Accessor &a = gltf_.accessors[size_t(index)];
    if (a.sparse.isSparse)
        refuse(which + " is sparse, which is not read here");
    if (a.type != type)
        refuse(which + " is " + typeName(a.type) + ", not " + typeName(type));
    if (std::find(componentTypes.begin(), componentTypes.end(), a.componentType) ==
        componentTypes.end())
        refuse(which + " has component type " + std::to_string(a.componentType) +
               ", which does not fit it");
    Elements e;
    e.componentType = a.componentType;
    // The vector type constants equal their component counts (VEC3 is 3), but the scalar one does
    // not; a matrix type would give a wrong count here.
    e.components = type == TINYGLTF_TYPE_SCALAR ? 1 : type;
    e.normalized = a.normalized;
    e.count = a.count;
    const size_t elementBytes = size_t(componentBytes(a.componentType)) * size_t(e.components);
    // Without a buffer view the count is set but no base or stride is assigned, so a caller must
    // handle this case before reading; glTF defines such elements as zeros.
    if (a.bufferView < 0)
        return e;
    if (size_t(a.bufferView) >= gltf_.bufferViews.size())
        refuse(which + " names buffer view " + std::to_string(a.bufferView) +
               ", which does not exist");
    const tg::BufferView &view = gltf_.bufferViews[size_t(a.bufferView)];
    if (view.buffer < 0 || size_t(view.buffer) >= gltf_.buffers.size())
        refuse("buffer view " + std::to_string(a.bufferView) + " names buffer " +
               std::to_string(view.buffer) + ", which does not exist");
    const std::vector<unsigned char> &buffer = gltf_.buffers[size_t(view.buffer)].data;
    // Subtracting only after the offset is known to fit keeps a huge offset plus length from
    // wrapping round.
    if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset)
        refuse("buffer view " + std::to_string(a.bufferView) + " lies past the end of buffer " +
               std::to_string(view.buffer) + " (" + std::to_string(buffer.size()) + " bytes)");
    if (view.byteStride != 0 && (view.byteStride < elementBytes || view.byteStride > 252))
        refuse("buffer view " + std::to_string(a.bufferView) + " has a byteStride of " +
               std::to_string(view.byteStride) + " for elements of " +
               std::to_string(elementBytes) + " bytes");
    // A byteStride of 0 means tightly packed elements.
    e.stride = view.byteStride ? view.byteStride : elementBytes;
    // The last element needs only its own bytes, not a full stride. With a view of 100 bytes,
    // offset 4, elements of 12 and stride 16, (100 - 4 - 12) / 16 is 5, so 6 elements fit and a
    // seventh is refused.
    if (e.count > 0 &&
        (a.byteOffset > view.byteLength || view.byteLength - a.byteOffset < elementBytes ||
         (e.count - 1) > (view.byteLength - a.byteOffset - elementBytes) / e.stride))
        refuse(which + " (" + std::to_string(e.count) + " elements) lies past the end of buffer view " +
               std::to_string(a.bufferView));
    // Points into the model's own buffer, so it holds only while that buffer is neither freed nor
    // resized.
    e.base = buffer.data() + view.byteOffset + a.byteOffset;
    return e;
}

} // namespace gltfreading
