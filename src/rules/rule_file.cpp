/*
 * Converts between rule files and rule_record lists, and creates and names general rule sets.
 * load_rules appends the end marker to what it read and encode_rules drops it again, so the marker
 * exists only in memory and a loaded list of size 1 means no rules. Files other than .DMQ carry a
 * fixed title header ahead of the records, which save_rules takes over from the old file.
 */
#include "rules/rule_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "addressing/file_lock.h"
#include "platform/coding.h"
#include "platform/fs.h"
#include "platform/safe_file.h"

namespace dm {
namespace {

// Cutting the title to 51 characters leaves the 52nd byte of the zero-filled header as its NUL.
std::string header_for(std::string_view title) {
    std::string h(rule_set_header_size, '\0');
    auto out = std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(h.data()), h.size());
    put_text(out, 0, title.substr(0, rule_set_title_max), rule_set_title_max + 1);
    return h;
}

}  // namespace

bool is_plain_rule_file(std::string_view path) { return iequals(extension_of(path), ".DMQ"); }

rule_list load_rules(std::string_view path) {
    rule_list out;
    std::optional<std::string> text;
    // A path without an extension is never opened and counts as missing.
    if (!extension_of(path).empty()) {
        file_lock lock;
        lock.lock(path, false);
        text = read_file(path);
    }
    if (!text) {
        out.missing = true;
        out.rules.push_back(end_of_list_marker());
        return out;
    }
    std::string_view data = *text;
    if (!is_plain_rule_file(path)) {
        if (data.size() < rule_set_header_size) {
            // An empty file is an empty set and not damage; one of 40 bytes is damage.
            if (!data.empty()) out.damage = "the title header is cut short";
            data = {};
        } else {
            data.remove_prefix(rule_set_header_size);
        }
    }
    int unknown = 0;
    for (; data.size() >= rule_record_size; data.remove_prefix(rule_record_size)) {
        rule_record r;
        decode(as_bytes(data.substr(0, rule_record_size)), r);
        if (r.action >= rule_action_count) {
            // The loop still steps over the record left out, so those after it stay aligned.
            ++unknown;
            continue;
        }
        out.rules.push_back(std::move(r));
    }
    auto note = [&](const std::string& what) {
        if (!out.damage.empty()) out.damage += "; ";
        out.damage += what;
    };
    if (!data.empty()) note("the last record is cut short (" + std::to_string(data.size()) + " bytes)");
    if (unknown) note(std::to_string(unknown) + " record(s) with an unknown action left out");
    out.rules.push_back(end_of_list_marker());
    return out;
}

std::string encode_rules(const std::vector<rule_record>& rules) {
    std::string out;
    for (const auto& r : rules) {
        if (r.is_end_of_list()) continue;
        std::uint8_t rec[rule_record_size];
        encode(r, rec);
        out.append(reinterpret_cast<const char*>(rec), rule_record_size);
    }
    return out;
}

bool save_rules(const std::vector<rule_record>& rules, std::string_view path) {
    file_lock lock;
    // Held from reading the old header until the new file is written, so no other save_rules call
    // can come between.
    if (!lock.lock(path, true)) return false;
    std::string bytes;
    if (!is_plain_rule_file(path)) {
        auto old = read_file(path);
        if (!old) {
            errno = ENOENT;
            return false;
        }
        bytes = old->substr(0, rule_set_header_size);
        // A 40-byte file gets 88 zero bytes here, so the records still start at offset 128.
        bytes.resize(rule_set_header_size, '\0');
    }
    bytes += encode_rules(rules);
    return write_file_atomic(path, bytes, 0600);
}

std::optional<std::string> create_rule_set(std::string_view dir, std::string_view title) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string path = path_join(dir, "RULE" + unique_name().substr(0, 4) + ".DMV");
        unique_fd fd = create_exclusive(path);
        if (!fd.ok()) {
            // Only a name already taken leads to another try, up to ten in all; another error ends
            // the call with its errno.
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        std::string h = header_for(title);
        if (!write_all(fd.get(), h.data(), h.size()) || ::fsync(fd.get()) != 0) {
            ::unlink(path.c_str());
            return std::nullopt;
        }
        return path;
    }
    errno = EEXIST;
    return std::nullopt;
}

std::string rule_set_title(std::string_view path) {
    auto text = read_file(path);
    if (!text) return {};
    std::string h = text->substr(0, rule_set_title_max + 1);
    // Without a NUL, find answers npos and all the bytes read, at most 52, are the title.
    return h.substr(0, h.find('\0'));
}

}  // namespace dm
