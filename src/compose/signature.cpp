/*
 * Keeps the user's signatures as files in the home directory, one for each transport and set, and
 * prepares them for outgoing messages. A signature is read raw by signature_file_text, expanded
 * and converted by signature_text, and written to the message by append_signature. The names of
 * the sets are stored apart, in one file where the line position is the set number.
 */
#include "compose/signature.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "compose/message_writer.h"
#include "compose/record_file.h"
#include "compose/utilities.h"
#include "mime/oem.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/text_format.h"

namespace dm {

namespace {

constexpr int str_signature_set = 108;

std::vector<std::string> names_lines() {
    std::vector<std::string> lines;
    auto text = read_file(home_path(signature_names_file));
    if (!text) return lines;
    std::size_t pos = 0;
    // Empty lines are kept, because a name belongs to its set by position. Lines beyond the number
    // of sets are ignored, and a missing file gives an empty list.
    while (pos < text->size() && lines.size() < signature_sets) {
        std::size_t nl = text->find('\n', pos);
        std::string line = text->substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return lines;
}

}  // namespace

std::string signature_file_name(int transport, int set) {
    static constexpr const char* stems[] = {"LOCALSI", "MHSSIG", "INETSIG"};
    std::string name = stems[transport == transport_mhs ? 1 : transport == transport_internet ? 2 : 0];
    // Set 0 has no digit and set 1 gets the digit 2: local sets 0 and 1 are LOCALSIG.DMS and
    // LOCALSI2.DMS, Internet set 2 is INETSIG3.DMS. The local stem lacks its G so that the digit
    // does not make the name longer than eight characters.
    if (set > 0) name += static_cast<char>('1' + set);
    else if (transport == transport_local) name += 'G';
    return name + ".DMS";
}

std::string random_quotation(unsigned pick) {
    resource_file quotes;
    if (quotes.open(home_path(quotations_file)) != resource_file::open_result::ok) return {};
    // The directory's entries, the last (never an item) included.
    std::size_t entries = quotes.item_count() + 1;
    // The count is at least 1, so the remainder is always defined. With 4 items, a pick of 9 gives
    // entry 4, the last one, which yields an empty quotation.
    auto item = quotes.read_item(static_cast<int>(pick % entries), item_message);
    return item.value_or("");
}

std::optional<std::string> signature_file_text(int transport, int set) {
    if (set < 0) return std::nullopt;
    return read_file(home_path(signature_file_name(transport, set)));
}

bool save_signature_file(int transport, int set, std::string_view text) {
    std::string path = home_path(signature_file_name(transport, set));
    if (text.empty()) {
        // Saving an empty text deletes the file, and a file that was never there counts as
        // deleted.
        if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    } else if (write_file_atomic(path, text_mode(text), 0600)) {
        return true;
    }
    current_host().error(error_record_write, path, std::strerror(errno));
    return false;
}

std::optional<std::string> signature_text(int transport, int set) {
    auto text = signature_file_text(transport, set);
    if (!text) return std::nullopt;
    std::string out;
    out.reserve(text->size());
    for (std::size_t i = 0; i < text->size(); ++i) {
        char c = (*text)[i];
        // Each "~!" draws a quotation of its own, so two in one signature may differ. A lone "~"
        // is kept, also at the very end, where the length test prevents reading past the text.
        if (c == '~' && i + 1 < text->size() && (*text)[i + 1] == '!') {
            out += random_quotation(std::random_device{}());
            ++i;
            continue;
        }
        if (c == '\r') continue;
        out += c;
    }
    // Converted once at the end, so that inserted quotations go through the same conversion as the
    // signature's own text.
    oem_to_ansi(out);
    return out;
}

bool append_signature(byte_sink& out, int transport, int set) {
    auto text = signature_text(transport, set);
    // Having no signature is a success; false means the write to the sink failed.
    return !text || out.write(*text);
}

// The message writer's signature: the record's set, for the transport the
// copy takes.
bool append_signature(byte_sink& out, const outgoing_record& record, bool internet) {
    if (record.no_signature) return true;
    return append_signature(out, internet ? transport_internet : transport_local, record.signature);
}

std::string signature_name(int set) {
    auto lines = names_lines();
    std::size_t i = static_cast<std::size_t>(set - 1);
    // The set is tested before the index is used, because set 0 would wrap the index to a huge
    // number. An empty or absent name falls back to the numbered form, such as "Signature set 2".
    if (set >= 1 && i < lines.size() && !lines[i].empty()) return lines[i];
    std::string format = string_table_text(str_signature_set).value_or("Signature set %d");
    const format_arg args[] = {long{set}};
    return format_text(format, args);
}

bool set_signature_name(int set, std::string_view name) {
    if (set < 1 || set > signature_sets) return false;
    // A line break inside a name would move all later names to the wrong set.
    if (name.find_first_of("\r\n") != std::string_view::npos) {
        current_host().error(error_record_line_break, "signature name");
        return false;
    }
    auto lines = names_lines();
    // Pads with empty names, so that set 3 can be named while sets 1 and 2 have none and still
    // lands on the third line.
    lines.resize(signature_sets);
    lines[static_cast<std::size_t>(set - 1)] = name;
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    // One step instead of delete and copy: a failure keeps the old names.
    std::string path = home_path(signature_names_file);
    if (!write_file_atomic(path, text, 0600)) {
        current_host().error(error_record_write, path, "the signature names file could not be written");
        return false;
    }
    return true;
}

}  // namespace dm
