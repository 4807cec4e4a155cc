/*
 * Builds text from address book data: paste_into_field adds items to a field's present text, and
 * entry_details renders one entry as message lines. Neither keeps state; the format strings come
 * from the resources, with built-in ones behind them.
 */
#include "addressing/paste_text.h"

#include "startup/resource_file.h"
#include "startup/text_format.h"

namespace dm {

paste_result paste_into_field(std::string field, const std::vector<std::string>& items, bool multi_line) {
    paste_result r{std::move(field), false};
    for (const std::string& item : items) {
        if (item.empty()) continue;
        if (multi_line) {
            r.text += item + "\r\n";
            continue;
        }
        // The limit is tested on the joined text, separator included, before anything is kept: a
        // 170-character field and an 8-character item make 180, so the field stays at 170 and
        // later items are not tried.
        std::string next = r.text.empty() ? item : r.text + ", " + item;
        if (next.size() > paste_field_max) {
            r.stopped = true;
            break;
        }
        r.text = std::move(next);
    }
    return r;
}

std::string entry_details(const book_entry& e) {
    static const char* const fallback[] = {"%s\r\n",        "%s\r\n",       "Key: %s\r\n",
                                           "%s\r\n",        "%s\r\n",       "E-mail: %s\r\n",
                                           "Phone: %s\r\n", "Fax: %s\r\n",  "%s\r\n"};
    // Index i picks the field, its resource format and its fallback alike, so all three must keep
    // the same order.
    const std::string* fields[] = {&e.name, &e.company, &e.key, &e.street, &e.post,
                                   &e.email, &e.phone, &e.fax, &e.notes};
    std::vector<std::string> formats = resources().read_list(item_entry_detail_formats).value_or(std::vector<std::string>{});
    std::string out;
    for (std::size_t i = 0; i < 9; ++i) {
        if (fields[i]->empty()) continue;
        std::string format = i < formats.size() ? formats[i] : fallback[i];
        format_arg arg[] = {*fields[i]};
        out += format_text(format, arg);
    }
    return out;
}

}  // namespace dm
