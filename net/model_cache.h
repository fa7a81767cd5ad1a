// The folder where a joiner keeps the models hosts sent it: one folder per model, named by the
// model's hash, kept to a size by removing the models used least recently.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The most bytes of received models a joiner keeps.
const std::uint64_t COOP_MODEL_CACHE_BYTES = std::uint64_t(1) << 30;

// The model's folder was used now (its time is what "least recently" goes by).
void touchFolder(const std::string &folder);
// Removes whole model folders of cache (only those named as the session names them: 16 hex
// digits), the least recently used first, until the rest hold at most limit bytes; the folders
// in inUse stay whatever their size. removed receives the folders removed.
void keepModelCache(const std::string &cache, const std::vector<std::string> &inUse,
                    std::uint64_t limit, std::vector<std::string> &removed);
