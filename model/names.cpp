// Names as exporters write them: cleaning, folder separators, case-insensitive lookup on disk.
#include "model/names.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// The blanks of stream extraction, as Palavras splits words.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string trimBlanks(const std::string &text)
{
    size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(const char *a, const std::string &b)
{
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i)
        if (lowerCase(a[i]) != lowerCase(b[i]))
            return false;
    return !a[i] && i == b.size();
}

bool exists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The entry of folder (ending in '/', or empty for the working folder) whose name matches part
// ignoring case; the first in byte order when several do, so the choice does not depend on the
// order the file system lists them in. Empty when none does.
std::string entryIgnoringCase(const std::string &folder, const std::string &part)
{
    DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return std::string();
    std::string found;
    while (const dirent *entry = readdir(dir)) {
        if (equalIgnoringCase(entry->d_name, part) && (found.empty() || found > entry->d_name))
            found = entry->d_name;
    }
    closedir(dir);
    return found;
}

} // namespace

std::string cleanName(const std::string &text)
{
    std::string name = trimBlanks(text);
    if (name.size() >= 2 && (name[0] == '"' || name[0] == '\'') && name.back() == name[0])
        name = name.substr(1, name.size() - 2);
    return name;
}

std::string tolerantFileName(const std::string &text)
{
    const std::string name = cleanName(text);
    std::string path;
    size_t at = 0;
    while (at <= name.size()) {
        size_t end = name.find_first_of("/\\", at);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(at, end - at);
        if (!part.empty() && part != ".")
            path += (path.empty() ? "" : "/") + part;
        at = end + 1;
    }
    return path;
}

std::string resolvePath(const std::string &directory, const std::string &name)
{
    const std::string asGiven = directory + name;
    if (name.empty() || exists(asGiven))
        return asGiven;
    std::string resolved = directory;
    size_t at = 0;
    for (;;) {
        const size_t slash = name.find('/', at);
        const bool last = slash == std::string::npos;
        const std::string part = name.substr(at, last ? std::string::npos : slash - at);
        std::string entry = part;
        if (part != "." && part != ".." && !exists(resolved + part)) {
            entry = entryIgnoringCase(resolved, part);
            if (entry.empty())
                return asGiven; // the name as written, for the message that it cannot be read
        }
        resolved += entry;
        if (last)
            return resolved;
        resolved += '/';
        at = slash + 1;
    }
}

bool sameMaterialName(const std::string &a, const std::string &b)
{
    return materialNameKey(a) == materialNameKey(b);
}

std::string materialNameKey(const std::string &name)
{
    const std::string words = trimBlanks(cleanName(name));
    std::string key;
    key.reserve(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        if (!isBlank(words[i]))
            key += words[i];
        else if (!isBlank(words[i - 1])) // never the first: blanks around are gone
            key += ' ';
    }
    return key;
}
