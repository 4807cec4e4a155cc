#include "addressing/paste_text.h"

namespace dm {

paste_result paste_into_field(std::string field, const std::vector<std::string>& items, bool multi_line) {
    paste_result r{std::move(field), false};
    for (const std::string& item : items) {
        if (item.empty()) continue;
        if (multi_line) {
            r.text += item + "\r\n";
            continue;
        }
        std::string next = r.text.empty() ? item : r.text + ", " + item;
        if (next.size() > paste_field_max) {
            r.stopped = true;
            break;
        }
        r.text = std::move(next);
    }
    return r;
}

}  // namespace dm
