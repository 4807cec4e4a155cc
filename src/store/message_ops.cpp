#include "store/message_ops.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

#include "mime/oem.h"
#include "mime/rfc1522.h"
#include "parse/header.h"
#include "parse/summarise.h"
#include "parse/text_source.h"
#include "platform/coding.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/settings.h"
#include "store/attachments.h"
#include "store/block_io.h"
#include "store/end_byte_escape.h"
#include "store/stored_summary.h"
#include "store/file_io.h"
#include "store/folder_file.h"
#include "store/folder_table.h"
#include "store/message_stream.h"
#include "store/store_messages.h"
#include "store/summary.h"
#include "store/texts.h"

namespace dm {
namespace {

constexpr std::size_t status_notice_size = 80000;
// A batch of status saves this long shows its progress.
constexpr std::size_t batch_progress_size = 1000;

bool from_new_mail(int folder) {
    if (folder == new_mail_directory) return true;
    auto* f = folder_at(folder);
    return f && f->is_new_mail;
}

// The path of a message that is a file of its own, or an empty text.
std::string own_file_path(const message_summary& s, int folder) {
    if (s.is_registered()) {
        std::string p = registered_path(s);
        return is_directory(p) ? path_join(p, s.file_name.view()) : p;
    }
    if (!is_plain_file_name(s.file_name.view())) return {};
    std::string dir = message_directory(folder);
    if (dir.empty() && folder != new_mail_directory && folder != home_directory) return {};
    return to_slashes(path_join(dir, s.file_name.view()));
}

// The text of a message that is a file of its own. One in a mailbox
// directory (where others may drop files) must be a regular file, never
// what a link names; a registered file is the one the user chose.
std::optional<std::string> read_own_file(const message_summary& s, const std::string& path) {
    return s.is_registered() ? read_file(path) : read_regular_file(path);
}

// Where the attachment files of a message stored in this folder lie.
std::string attachment_directory(int folder, std::string_view fallback_dir) {
    if (from_new_mail(folder)) return identity().newmail_dir;
    if (!identity().home_dir.empty()) return identity().home_dir;
    if (auto* f = folder_at(folder)) return f->directory;
    return std::string(fallback_dir);
}

void strip_trailing_end_bytes(std::string& text) {
    while (!text.empty() && text.back() == message_end_byte) text.pop_back();
}

message_summary to_stored(const message_summary& s) {
    message_summary out = s;
    out.flags &= ~flags_never_stored;
    std::string t(s.sender.view());
    ansi_to_oem(t);
    out.sender.assign(t);
    t = s.subject.view();
    ansi_to_oem(t);
    out.subject.assign(t);
    return out;
}

message_summary to_list(const message_summary& s) {
    message_summary out = s;
    std::string t(s.sender.view());
    oem_to_ansi(t);
    out.sender.assign(t);
    t = s.subject.view();
    oem_to_ansi(t);
    out.subject.assign(t);
    return out;
}

void bump_header(std::string_view path, int unread, int deleted, std::uint32_t deleted_bytes) {
    folder_header h;
    if (!read_header(path, h)) {
        current_host().unshown_failure("read the header of", path, errno);
        return;
    }
    // A saturated count means "this many or more": it stays saturated, and
    // what is shown is counted from the index.
    if (h.unread != header_count_limit) h.unread = saturated_count(h.unread + unread);
    if (h.deleted_count != header_count_limit) h.deleted_count = saturated_count(h.deleted_count + deleted);
    h.deleted_bytes = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{h.deleted_bytes} + deleted_bytes, 0xFFFFFFFFu));
    if (!write_header(path, h)) current_host().unshown_failure("write the counts into the header of", path, errno);
}

// Appends the text (already free of 0x1A bytes) and its summary to a
// message-file folder. Either both land, flushed, or neither file changes.
// Writes a message's body at a position of the destination's message file.
struct body_writer {
    std::uint64_t size = 0;
    std::function<bool(int fd, std::uint64_t at)> write;
};

bool append_to_folder(std::string_view dest, const message_summary& s, const body_writer& body,
                      std::uint32_t dropped);

bool append_to_folder(std::string_view dest, const message_summary& s, std::string_view text,
                      std::uint32_t dropped) {
    return append_to_folder(dest, s, {text.size(), [&](int fd, std::uint64_t at) { return write_at(fd, text, at); }},
                            dropped);
}

// The flags a filed message's entry leaves behind: filing keeps every
// flag the user set, urgent too; only the urgency a new message's own
// header (Priority, or SMF Importance) asked for stays in the new mail.
std::uint32_t flags_left_behind(const message_summary& s, int source_folder, text_source& header) {
    std::uint32_t dropped = flags_never_stored;
    if (!from_new_mail(source_folder) || !(s.flags & flag_urgent)) return dropped;
    message_summary h;
    summarise_options o;
    o.probe_lines = 0;
    o.status_header = false;
    summarise(header, h, o);
    if (h.flags & flag_urgent) dropped |= flag_urgent;
    return dropped;
}

// The stored bytes of a message, to be copied without holding them: a
// folder entry's range of its folder's message file, or a file of its own
// (the 0x1A that ends it left out).
struct stored_bytes {
    int fd = -1;
    std::uint64_t offset = 0, length = 0;
    unique_fd own_fd;  // a file of its own, closed with this
};

bool open_stored_bytes(const message_summary& s, int folder, stored_bytes& out) {
    if (s.is_folder_entry()) {
        folder_record* f = folder_to_change(folder);
        if (!f || !f->fd || s.size < 1) return false;
        std::int64_t length = fd_size(f->fd.get());
        if (length < 0 || s.offset >= static_cast<std::uint64_t>(length)) return false;
        out.fd = f->fd.get();
        out.offset = s.offset;
        out.length = std::min<std::uint64_t>(s.size, static_cast<std::uint64_t>(length) - s.offset);
    } else {
        std::string path = own_file_path(s, folder);
        if (path.empty()) return false;
        out.own_fd = s.is_registered() ? open_fd(path, O_RDONLY) : open_regular(path, O_RDONLY);
        std::int64_t length = out.own_fd ? fd_size(out.own_fd.get()) : -1;
        if (length < 0) return false;
        out.fd = out.own_fd.get();
        out.length = static_cast<std::uint64_t>(length);
    }
    // The end bytes at its end are no part of the text (one for a folder
    // entry, any number for a file of its own, as message_text drops them).
    char last = 0;
    while (out.length > 0 && pread_exact(out.fd, &last, 1, out.offset + out.length - 1) && last == message_end_byte) {
        --out.length;
        if (s.is_folder_entry()) break;
    }
    return true;
}

// Whether the bytes hold a 0x1A, which must be re-encoded in memory.
bool holds_end_byte(const stored_bytes& b, bool& error) {
    std::vector<char> block(copy_block);
    for (std::uint64_t at = 0; at < b.length;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), b.length - at));
        if (!pread_exact(b.fd, block.data(), n, b.offset + at)) {
            error = true;
            return false;
        }
        if (std::memchr(block.data(), message_end_byte, n)) return true;
        at += n;
    }
    return false;
}

// Copies the bytes to fd at `at` in blocks.
bool copy_stored_bytes(const stored_bytes& b, int fd, std::uint64_t at) {
    std::vector<char> block(copy_block);
    for (std::uint64_t done = 0; done < b.length;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), b.length - done));
        if (!pread_exact(b.fd, block.data(), n, b.offset + done) ||
            !write_at(fd, std::string_view(block.data(), n), at + done))
            return false;
        done += n;
    }
    return true;
}

bool append_to_folder(std::string_view dest, const message_summary& s, const body_writer& body,
                      std::uint32_t dropped) {
    std::string dmm = to_slashes(dest);
    finish_interrupted_compress(dmm);
    std::string dmi = index_path_of(dmm);
    unique_fd fd = open_fd(dmm, O_RDWR);
    unique_fd ifd = open_fd(dmi, O_RDWR);
    auto fail = [&] {
        current_host().error(msg_message_not_stored, dmm);
        return false;
    };
    if (!fd.ok() || !ifd.ok()) return fail();
    const std::int64_t end = fd_size(fd.get());
    const std::int64_t index_length = fd_size(ifd.get());
    if (end < static_cast<std::int64_t>(folder_header_size) || index_length < 0) return fail();

    // A message file whose last message lost its 0x1A (an interrupted
    // write) gets one first, so that the new message starts cleanly.
    std::string prefix;
    if (end > static_cast<std::int64_t>(folder_header_size)) {
        char last = 0;
        if (!pread_exact(fd.get(), &last, 1, static_cast<std::uint64_t>(end - 1))) return fail();
        if (last != message_end_byte) prefix.push_back(message_end_byte);
    }
    const std::uint64_t offset = static_cast<std::uint64_t>(end) + prefix.size();
    const std::uint64_t size = body.size + 1;
    // Offsets and sizes are 32-bit fields of the index.
    if (offset + size > std::numeric_limits<std::uint32_t>::max()) return fail();

    if (!write_at(fd.get(), prefix, static_cast<std::uint64_t>(end)) || !body.write(fd.get(), offset) ||
        !write_at(fd.get(), std::string_view(&message_end_byte, 1), offset + body.size) || ::fsync(fd.get()) != 0) {
        if (::ftruncate(fd.get(), end) == 0) ::fsync(fd.get());
        return fail();
    }

    const std::uint64_t position = static_cast<std::uint64_t>(index_length) / summary_size;
    message_summary entry = to_stored(s);
    entry.offset = static_cast<std::uint32_t>(offset);
    entry.size = static_cast<std::uint32_t>(size);
    entry.index = static_cast<std::uint16_t>(position);
    entry.flags &= ~dropped;
    std::array<std::uint8_t, summary_size> record{};
    encode(entry, record);
    std::string_view rec(reinterpret_cast<const char*>(record.data()), record.size());
    if (!write_at(ifd.get(), rec, position * summary_size) || ::fsync(ifd.get()) != 0) {
        if (::ftruncate(ifd.get(), index_length) == 0) ::fsync(ifd.get());
        if (::ftruncate(fd.get(), end) == 0) ::fsync(fd.get());
        return fail();
    }
    // Both files are flushed: what a failing close could lose is on disk.
    fd.reset();
    ifd.reset();

    if (!(entry.flags & flag_read)) bump_header(dmm, 1, 0, 0);
    else current_host().notify(host_notice::folder_header_written, dmm);

    if (int open = find_open_folder(dmm)) {
        folder_record* f = folder_to_change(open);
        if (f && f->window) {
            f->list.push_back(to_list(entry));
            current_host().notify(host_notice::list_must_reload, dmm);
        }
    }
    return true;
}

bool write_to_directory_folder(std::string_view dest, std::string_view text) {
    std::string dir = to_slashes(dest);
    std::string bytes(text);
    bytes.push_back(message_end_byte);
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string path = path_join(dir, unique_name() + ".CNR");
        if (write_new_file(path, bytes, 0600)) return true;
        if (errno != EEXIST) break;
    }
    current_host().error(msg_message_not_stored, dir);
    return false;
}

// New mail's attachment files go to the home directory under their own
// names; one already there is left alone (and not counted as copied).
void copy_attachments_home(text_source& in, std::string_view dest_dir, std::vector<std::string>* copied) {
    std::string home = identity().home_dir.empty() ? std::string(dest_dir) : identity().home_dir;
    for (const auto& name : x_file_names(in)) {
        if (!is_attachment_file_name(name)) continue;
        auto source = find_file(path_join(identity().newmail_dir, name));
        std::string target = path_join(home, name);
        if (!source || find_file(target) || same_path(*source, target)) continue;
        // Others may put files beside new mail: a link's target is never
        // copied into the home directory.
        auto bytes = read_regular_file(*source);
        if (!bytes) {
            current_host().warning(msg_bad_message, name, bad_message_reason_text(reason_not_regular));
            continue;
        }
        if (write_new_file(target, *bytes, file_mode(*source, 0600)) && copied)
            copied->push_back(name);
    }
}

// The message's own text with its X-DMFLAGS header replaced.
std::string with_status_header(std::string text, std::uint32_t flags, unsigned colour) {
    std::string tail;
    while (!text.empty() && text.back() == message_end_byte) {
        tail.push_back(message_end_byte);
        text.pop_back();
    }
    std::size_t first_lf = text.find('\n');
    const char* eol = first_lf != std::string::npos && first_lf > 0 && text[first_lf - 1] == '\r' ? "\r\n" : "\n";
    char line[64];
    std::snprintf(line, sizeof line, "X-DMFLAGS: %ld %u%s", static_cast<long>(static_cast<std::int32_t>(flags)),
                  colour, eol);

    std::string out;
    out.reserve(text.size() + 40);
    std::size_t pos = 0;
    bool inserted = false;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
        std::string_view first(text.data() + pos, end - pos);
        if (first == "\n" || first == "\r\n") {
            out += line;
            inserted = true;
            out.append(text, pos, std::string::npos);
            break;
        }
        // The field with its continuation lines.
        while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) {
            std::size_t next = text.find('\n', end);
            end = next == std::string::npos ? text.size() : next + 1;
        }
        auto f = split_header_line(first);
        if (!(f && iequals(f->name, "X-DMFLAGS"))) {
            out.append(text, pos, end - pos);
            if (end == text.size() && out.back() != '\n') out += eol;
        }
        pos = end;
    }
    if (!inserted) out += line;
    return out + tail;
}

bool save_own_file_status(message_summary& s, int folder) {
    std::string path = own_file_path(s, folder);
    auto text = path.empty() ? std::nullopt : read_own_file(s, path);
    if (!text) {
        current_host().error(msg_status_not_saved, s.file_name.view());
        return false;
    }
    if (text->size() > status_notice_size) current_host().status(string_text(str_saving_status));
    std::string updated = with_status_header(std::move(*text), s.flags & ~flags_never_stored, s.colour);
    const unsigned mode = file_mode(path, 0600);
    std::string name(s.file_name.view());
    bool ok = false;
    if (!name.empty() && name[0] == '!' && !(s.flags & flag_read) && !s.is_registered()) {
        // An unread message leaves the "!" names of read mail that stays.
        std::string dir = directory_part(path);
        for (char c : std::string_view("XWVUTSRQP")) {
            std::string candidate = c + name.substr(1);
            std::string target = path_join(dir, candidate);
            if (find_file(target)) continue;
            if (write_new_file(target, updated, mode)) {
                ::unlink(path.c_str());
                sync_directory_or_say(dir);
                s.file_name.assign(candidate);
                ok = true;
                break;
            }
            if (errno != EEXIST) break;
        }
        if (!ok) current_host().beep();
    } else {
        ok = write_file_atomic(path, updated, mode);
    }
    if (!ok) current_host().error(msg_status_not_saved, name);
    current_host().status({});
    return ok;
}

// The index records of a batch of folder entries are rewritten in place
// with one read and one write per stretch of the index they lie in, and
// one sync for the whole batch: marking 100 000 messages read costs about
// one write of the index, not 100 000 opens, writes and syncs. An entry's
// 16-bit index field names its position modulo 65536; its offset tells
// the candidates apart.
constexpr std::size_t stretch_gap_records = 512;

struct index_stretch {
    std::uint64_t first = 0;  // record number
    std::vector<std::uint8_t> old_bytes, new_bytes;
    bool changed = false;
};

std::vector<bool> save_entry_statuses(std::span<message_summary* const> entries, int folder) {
    std::vector<bool> saved(entries.size(), false);
    folder_record* f = folder_to_change(folder);
    auto fail_all = [&] {
        if (!entries.empty()) current_host().error(msg_status_not_saved, entries.front()->file_name.view());
        return std::vector<bool>(entries.size(), false);
    };
    if (!f || f->message_path.empty()) return fail_all();
    std::string dmi = index_path_of(f->message_path);
    unique_fd ifd = open_fd(dmi, O_RDWR);
    const std::int64_t length = ifd.ok() ? fd_size(ifd.get()) : -1;
    if (length < 0) return fail_all();
    const std::uint64_t records = static_cast<std::uint64_t>(length) / summary_size;
    // Every position each entry may lie at, in index order.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> candidates;
    for (std::size_t i = 0; i < entries.size(); ++i)
        for (std::uint64_t pos = entries[i]->index; pos < records; pos += 65536)
            candidates.emplace_back(pos, static_cast<std::uint32_t>(i));
    std::sort(candidates.begin(), candidates.end());
    std::vector<index_stretch> stretches;
    bool ok = true;
    for (std::size_t c = 0; c < candidates.size() && ok;) {
        std::size_t d = c + 1;
        while (d < candidates.size() && candidates[d].first - candidates[d - 1].first <= stretch_gap_records) ++d;
        index_stretch st;
        st.first = candidates[c].first;
        const std::uint64_t count = candidates[d - 1].first - st.first + 1;
        st.old_bytes.resize(static_cast<std::size_t>(count * summary_size));
        if (!pread_exact(ifd.get(), st.old_bytes.data(), st.old_bytes.size(), st.first * summary_size)) {
            ok = false;
            break;
        }
        st.new_bytes = st.old_bytes;
        for (std::size_t k = c; k < d; ++k) {
            const std::uint32_t i = candidates[k].second;
            if (saved[i]) continue;
            std::span<std::uint8_t, summary_size> record(st.new_bytes.data() + (candidates[k].first - st.first) * summary_size,
                                                         summary_size);
            if (get_u32le(record, summary_offset_at) != entries[i]->offset) continue;
            encode(to_stored(*entries[i]), record);
            saved[i] = true;
            st.changed = true;
        }
        if (st.changed) stretches.push_back(std::move(st));
        c = d;
    }
    std::size_t written = 0;  // a write cut short counts: it is put back too
    while (ok && written < stretches.size()) {
        const index_stretch& st = stretches[written++];
        ok = write_at(ifd.get(), std::string_view(reinterpret_cast<const char*>(st.new_bytes.data()), st.new_bytes.size()),
                      st.first * summary_size);
    }
    ok = ok && (stretches.empty() || ::fdatasync(ifd.get()) == 0);
    if (!ok) {
        // The old records go back where they can: the batch is stored
        // whole or not at all.
        // Each put back is tried; the batch is reported failed in any case.
        for (std::size_t k = 0; k < written; ++k)
            (void)write_at(ifd.get(),
                     std::string_view(reinterpret_cast<const char*>(stretches[k].old_bytes.data()),
                                      stretches[k].old_bytes.size()),
                     stretches[k].first * summary_size);
    }
    ok = ifd.close() && ok;
    if (!ok) return fail_all();
    // An entry whose record was not found is not stored.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!saved[i]) {
            current_host().error(msg_status_not_saved, entries[i]->file_name.view());
            break;
        }
    return saved;
}

}  // namespace

std::string main_folder_path() { return home_path("MAIN.DMM"); }
std::string deleted_folder_path() { return home_path("DELETED.DMM"); }

bool ensure_main_folder() {
    std::string p = main_folder_path();
    if (find_file(p)) return true;
    return create_folder(p, string_text(str_main_folder));
}

std::optional<entry_bytes> folder_entry_bytes(const message_summary& s, int folder) {
    if (!s.is_folder_entry()) return std::nullopt;
    folder_record* f = folder_to_change(folder);
    if (!f || !f->fd || s.size < 1) return std::nullopt;
    std::int64_t length = fd_size(f->fd.get());
    if (length < 0 || s.offset >= static_cast<std::uint64_t>(length)) return std::nullopt;
    entry_bytes at{f->message_path, s.offset,
                   std::min<std::uint64_t>(s.size, static_cast<std::uint64_t>(length) - s.offset)};
    char last = 0;
    if (!pread_exact(f->fd.get(), &last, 1, at.offset + at.size - 1)) return std::nullopt;
    if (last == message_end_byte) --at.size;
    return at;
}

std::string message_file_path(const message_summary& s, int folder) {
    return s.is_folder_entry() ? std::string() : own_file_path(s, folder);
}

std::optional<std::string> message_text(const message_summary& s, int folder) {
    if (s.is_folder_entry()) {
        auto at = folder_entry_bytes(s, folder);
        if (!at) return std::nullopt;
        std::string text(at->size, '\0');
        if (!pread_exact(folder_at(folder)->fd.get(), text.data(), at->size, at->offset)) return std::nullopt;
        return text;
    }
    std::string path = own_file_path(s, folder);
    if (path.empty()) return std::nullopt;
    auto text = read_own_file(s, path);
    if (text) strip_trailing_end_bytes(*text);
    return text;
}

bool add_message(const message_summary& s, int source_folder, std::string_view dest_path,
                 std::vector<std::string>* copied_attachments) {
    // A destination that is no folder and a copy into the folder the
    // message comes from are refused with a beep: there is no message for
    // them, and the user sees at once that nothing happened.
    const folder_kind kind = kind_of_folder(dest_path);
    auto refuse = [] {
        current_host().beep();
        return false;
    };
    if (kind == folder_kind::none) return refuse();
    std::string dest = to_slashes(dest_path);
    if (folder_busy(dest)) return false;
    folder_record* source = folder_to_change(source_folder);
    if (kind == folder_kind::message_file && s.is_folder_entry() && source &&
        (same_path(source->message_path, dest) || iequals(source->message_path, dest)))
        return refuse();
    if (kind == folder_kind::directory && !s.is_folder_entry()) {
        std::string own = own_file_path(s, source_folder);
        if (!own.empty() && same_path(directory_part(own), dest)) return refuse();
    }
    if (kind == folder_kind::message_file) {
        // A large message without 0x1A bytes is copied straight from where
        // it is stored, in blocks: memory stays bounded whatever its size.
        stored_bytes source_bytes;
        bool error = false;
        if (open_stored_bytes(s, source_folder, source_bytes) && source_bytes.length >= copy_block &&
            !holds_end_byte(source_bytes, error) && !error) {
            if (from_new_mail(source_folder) && (s.flags & flag_attachment_files)) {
                text_source header(source_bytes.fd, source_bytes.offset);
                copy_attachments_home(header, directory_part(dest), copied_attachments);
            }
            text_source header(source_bytes.fd, source_bytes.offset);
            const std::uint32_t dropped = flags_left_behind(s, source_folder, header);
            return append_to_folder(dest, s,
                                    {source_bytes.length,
                                     [&](int fd, std::uint64_t at) { return copy_stored_bytes(source_bytes, fd, at); }},
                                    dropped);
        }
    }
    auto text = message_text(s, source_folder);
    if (!text) {
        current_host().error(msg_message_unreadable, s.file_name.view());
        return false;
    }
    if (from_new_mail(source_folder) && (s.flags & flag_attachment_files)) {
        text_source header(*text);
        copy_attachments_home(header, kind == folder_kind::directory ? dest : directory_part(dest),
                              copied_attachments);
    }
    // The entry describes what is stored, not the text before escaping.
    message_summary entry = s;
    if (escape_end_bytes(*text)) entry = to_list(summary_of_stored(*text, to_stored(s)));
    text_source header(*text);
    const std::uint32_t dropped = flags_left_behind(s, source_folder, header);
    if (kind == folder_kind::message_file) return append_to_folder(dest, entry, *text, dropped);
    return write_to_directory_folder(dest, *text);
}

bool delete_message(message_summary& s, int folder, bool delete_attachments, bool keep_copy,
                    bool delete_note) {
    if (folder_record* f = folder_to_change(folder); f && folder_busy(f->message_path.empty() ? f->directory : f->message_path))
        return false;
    if (keep_copy && settings().preserve_deleted) {
        std::string deleted = deleted_folder_path();
        folder_record* f = folder_to_change(folder);
        bool inside_deleted = f && !f->message_path.empty() && same_path(f->message_path, deleted);
        if (!inside_deleted) {
            if (!find_file(deleted)) {
                // Without it the copy below fails and reports that.
                (void)create_folder(deleted, string_text(str_deleted_messages));
                current_host().notify(host_notice::folder_header_written, deleted);
            }
            if (!add_message(s, folder, deleted)) return false;
        }
    }
    if (delete_attachments && (s.flags & flag_attachment_files)) {
        if (auto text = message_text(s, folder)) {
            text_source in(*text);
            folder_record* f = folder_to_change(folder);
            delete_attachment_files(x_file_names(in),
                                    attachment_directory(folder, f ? directory_part(f->message_path) : ""));
        }
    }
    if (s.is_folder_entry()) {
        s.flags |= flag_deleted;
        if (!save_status(s, folder)) {
            s.flags &= ~flag_deleted;
            return false;
        }
        // A deleted message is no longer an unread one.
        if (folder_record* f = folder_to_change(folder))
            bump_header(f->message_path, (s.flags & flag_read) ? 0 : -1, 1, s.size);
    } else {
        std::string path = own_file_path(s, folder);
        if (path.empty() || ::unlink(path.c_str()) != 0) return false;
    }
    if (delete_note) {
        std::string name(s.file_name.view());
        if (name.size() > 1) {
            std::string stem = name.substr(1, name.find('.') == std::string::npos ? std::string::npos
                                                                                  : name.find('.') - 1);
            std::string note = "A" + stem + ".DMN";
            if (is_plain_file_name(note))
                if (auto p = find_file(home_path(note))) ::unlink(p->c_str());
        }
    }
    return true;
}

bool move_message(message_summary& s, int folder, std::string_view dest_path, bool* copied_only) {
    std::vector<std::string> copied;
    if (copied_only) *copied_only = false;
    if (!add_message(s, folder, dest_path, &copied)) return false;
    if (!delete_message(s, folder, false, false, false)) {
        // The copy stays: taking it back out could fail the same way and
        // lose the message. What happened is said as it is.
        current_host().error(msg_copied_not_removed, to_slashes(dest_path));
        if (copied_only) *copied_only = true;
        return false;
    }
    // Attachment files that went home with the message leave new mail.
    if (from_new_mail(folder)) delete_attachment_files(copied, identity().newmail_dir);
    return true;
}

bool save_status(message_summary& s, int folder) {
    if (s.is_folder_entry()) {
        message_summary* one[] = {&s};
        return save_entry_statuses(one, folder)[0];
    }
    return save_own_file_status(s, folder);
}

std::vector<bool> save_statuses(std::span<message_summary* const> messages, int folder) {
    std::vector<bool> saved(messages.size(), false);
    std::vector<message_summary*> entries;
    std::vector<std::size_t> entry_at;
    for (std::size_t i = 0; i < messages.size(); ++i)
        if (messages[i]->is_folder_entry()) {
            entries.push_back(messages[i]);
            entry_at.push_back(i);
        }
    const long total = static_cast<long>(messages.size());
    const bool long_batch = messages.size() >= batch_progress_size;
    long done = 0;
    if (!entries.empty()) {
        std::vector<bool> ok = save_entry_statuses(entries, folder);
        for (std::size_t k = 0; k < entries.size(); ++k) saved[entry_at[k]] = ok[k];
        done = static_cast<long>(entries.size());
        if (long_batch) current_host().progress(done, total);
    }
    // Files of their own are written one by one.
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (messages[i]->is_folder_entry()) continue;
        saved[i] = save_own_file_status(*messages[i], folder);
        if (long_batch && ++done % 64 == 0) current_host().progress(done, total);
    }
    if (long_batch) current_host().progress(0, 0);
    return saved;
}

bool extract_message(const message_summary& s, int folder, std::string_view path, bool append) {
    std::string target = to_slashes(path);
    int stream = open_message(s, folder, true);
    if (stream == 0) {
        if (!append) ::unlink(target.c_str());
        return false;
    }
    std::string text;
    bool ok = stream_source(stream)->read_rest(text);
    close_message(stream);
    if (!ok) return false;
    if (!append) return write_file_atomic(target, text, 0600);
    unique_fd fd = open_fd(target, O_WRONLY | O_APPEND | O_CREAT, 0600);
    return fd.ok() && write_all(fd.get(), text.data(), text.size()) && ::fsync(fd.get()) == 0 && fd.close();
}

std::optional<std::string> find_header(const message_summary& s, int folder, std::string_view name,
                                       std::size_t size) {
    int stream = open_message(s, folder, false);
    if (stream == 0) return std::nullopt;
    text_source& in = *stream_source(stream);
    std::optional<std::string> result;
    std::string line;
    for (;;) {
        int last = read_header_line(in, line);
        if (line.empty()) break;
        if (starts_with_nocase(line, name)) {
            std::string value(header_value(line));
            std::string decoded;
            if (value.find("=?") != std::string::npos && rfc1522_decode(decoded, value)) value = decoded;
            if (size > 0 && value.size() > size - 1) value.resize(size - 1);
            result = value;
            break;
        }
        if (last < 0) break;
    }
    close_message(stream);
    return result;
}

}  // namespace dm
