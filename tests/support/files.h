// Files a test writes and reads back whole, in a folder of its own under the build folder.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testfiles {

// The path of name in the build folder's folder `folder`, made when it is not there.
inline std::string scratch(const std::string &folder, const std::string &name)
{
    const std::string path = std::string(FORTRESS_BINARY_DIR) + "/" + folder;
    ::mkdir(path.c_str(), 0700);
    return path + "/" + name;
}

inline void writeAll(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The file's bytes; empty when it cannot be read.
inline std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The same as numbers, as byte-format tests read them.
inline std::vector<unsigned char> readBytes(const std::string &path)
{
    const std::string bytes = readAll(path);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

} // namespace testfiles
