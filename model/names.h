// File and material names as other tools write them, for the tolerant reading: Windows folder
// separators, quotes, blanks inside names, letters in another case than the files on disk.
#pragma once

#include <string>

// A name as written after a keyword: blanks around it dropped, then one pair of quotes ("..." or
// '...') around what is left.
std::string cleanName(const std::string &text);

// A file name as written, made a relative path: '\' separates folders like '/', and empty and
// "." components are dropped, so the name stays below (or, with "..", beside) the model's folder
// as the strict reading takes it. Blanks inside the name are kept.
std::string tolerantFileName(const std::string &text);

// directory + name when that names a file. Otherwise each component of name that finds nothing
// becomes the entry of its folder whose name matches ignoring ASCII case (the first in byte
// order when several do); when some component matches nothing, directory + name as given.
// Nothing is opened but the folders along the name, for listing.
std::string resolvePath(const std::string &directory, const std::string &name);

// Two material names with the same words: runs of blanks compare equal, blanks around are
// ignored and quotes around are dropped. Case counts.
bool sameMaterialName(const std::string &a, const std::string &b);
// The words of a material name as sameMaterialName compares them, one blank between each two:
// two names are the same exactly when their keys are equal, so a key can index materials.
std::string materialNameKey(const std::string &name);
