// Builds files in the resource-file format: numbered items of a kind, a
// directory of 7-byte entries, the data after it. Gaps in the numbering get
// empty entries; one extra entry closes the directory, since readers never
// take the last entry as an item.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace dmrc {

class resource_writer {
public:
    // False when the number is already taken.
    bool set(int number, int kind, std::string bytes);
    bool has(int number) const { return items_.count(number) != 0; }
    int highest() const { return items_.empty() ? -1 : items_.rbegin()->first; }
    // Writes the whole file; err says why it failed.
    bool write(const std::string& path, std::string& err) const;

private:
    struct item {
        int kind;
        std::string bytes;
    };
    std::map<int, item> items_;
};

// The bytes of a kind-3 list of texts.
std::string encode_list(const std::vector<std::string>& texts);

}  // namespace dmrc
