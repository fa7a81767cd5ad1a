// Feeds arbitrary bytes to the settings reader as a file's text. Every line either sets its
// setting or gives one warning; whatever the reading ends with, the file rewritten with every
// setting must read back to the same settings without a warning of its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/settings.h"
#include "common/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    Settings read;
    std::vector<std::string> warnings;
    parseSettings(text, "f.conf", read, warnings);
    std::size_t lines = 1;
    for (char c : text)
        lines += c == '\n';
    FORTRESS_CHECK(warnings.size() <= lines + 1); // one a line, one more for keys that clash

    std::vector<SettingId> all;
    for (int i = 0; i < SETTING_COUNT; ++i)
        all.push_back(SettingId(i));
    Settings again;
    std::vector<std::string> none;
    parseSettings(updateSettingsText(std::string(), read, all), "g.conf", again, none);
    FORTRESS_CHECK(none.empty());
    for (SettingId id : all)
        FORTRESS_CHECK(settingValue(again, id) == settingValue(read, id));
    return 0;
}
