/*
 * Turns an outgoing record into a record file and back, converting the body text on each crossing.
 * Both ways of saving go through draft_file, which works on a copy, so the caller's record keeps
 * its text as edited.
 */
#include "compose/draft.h"

#include "platform/fs.h"
#include "startup/identity.h"

namespace dm {

namespace {

record_file draft_file(const outgoing_record& record, std::string_view description, bool stationery) {
    record_file f;
    f.record = record;
    f.description = description;
    f.stationery = stationery;
    store_body_text(f);
    return f;
}

}  // namespace

std::optional<std::string> save_new_draft(const outgoing_record& record, std::string_view description,
                                          bool stationery) {
    return write_new_record_file(identity().home_dir, draft_extension, draft_file(record, description, stationery));
}

bool replace_draft(std::string_view path, const outgoing_record& record, bool stationery) {
    // The old description is read before the write starts, because the rewrite replaces the line
    // it comes from.
    return write_record_file(path, draft_file(record, draft_description(path), stationery));
}

std::string draft_description(std::string_view path) {
    auto bytes = read_file(path);
    if (!bytes) return {};
    std::string_view line = *bytes;
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = line.substr(0, draft_description_read);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    // One leading blank is removed only when the rest would read as a record key; any other
    // leading blank stays part of the description.
    if (!line.empty() && line.front() == ' ' && reads_as_record_key(line.substr(1))) line.remove_prefix(1);
    return std::string(line);
}

std::optional<record_file> load_draft(std::string_view path) {
    auto f = read_record_file(path, record_reading::startup);
    if (!f) return std::nullopt;
    load_body_text(*f);
    return f;
}

bool draft_used_up(const record_file& file) { return !file.stationery; }

}  // namespace dm
