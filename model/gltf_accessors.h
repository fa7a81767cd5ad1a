// glTF accessors checked against their buffer views and buffers before a byte is read, and
// their components read as numbers. Private to the glTF reader.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "model/gltf_nodes.h"

namespace gltfreading {

// An accessor checked against its buffer view and buffer: elements are read from base, stride
// bytes apart, every one of them inside the buffer.
struct Elements {
    const unsigned char *base = nullptr; // null: every value is 0 (an accessor without a view)
    size_t stride = 0;                   // bytes
    size_t count = 0;
    int componentType = 0;
    int components = 0;
    bool normalized = false;
};

// Bytes of one component of the type, 0 for a type glTF does not have.
int componentBytes(int componentType);
// A component read as a float: floats as they are, normalized integers mapped to [0, 1] or
// [-1, 1], plain integers as numbers.
float component(const unsigned char *p, int componentType, bool normalized);
// Accessor index of model as elements of type with one of componentTypes, what naming its use
// in a refusal ("position"); refuses an accessor, view or buffer that does not exist, a sparse
// accessor, a wrong type or component type, a stride shorter than an element or past 252
// bytes, and elements past the end of their view or a view past the end of its buffer.
Elements elementsOf(const tg::Model &model, int index, const char *what, int type,
                    std::initializer_list<int> componentTypes);

} // namespace gltfreading
