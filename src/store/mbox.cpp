#include "store/mbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "parse/address.h"
#include "parse/date.h"
#include "parse/header.h"
#include "parse/summarise.h"
#include "parse/text_source.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/settings.h"
#include "store/file_io.h"
#include "store/folder_appender.h"
#include "store/folder_file.h"
#include "store/folder_table.h"
#include "store/message_ops.h"
#include "store/texts.h"
#include "store/store_messages.h"
#include "store/stored_summary.h"

namespace dm {
namespace {

constexpr std::size_t read_block = 1 << 20;

bool is_from_line(std::string_view l) { return l.size() >= 5 && std::memcmp(l.data(), "From ", 5) == 0; }


// ">*From " at the start of a line.
bool is_quoted_from(std::string_view l) {
    std::size_t i = 0;
    while (i < l.size() && l[i] == '>') ++i;
    return i > 0 && is_from_line(l.substr(i));
}

// The folder's title for a new folder made by an import: the source's name.
std::string title_from(std::string_view source) {
    std::string name(file_name_part(to_slashes(source)));
    while (!name.empty() && name.back() == '/') name.pop_back();
    return name.substr(0, folder_title_capacity);
}

bool ensure_folder(std::string_view folder, std::string_view source, std::string& error) {
    std::string p = to_slashes(folder);
    switch (kind_of_folder(p)) {
        case folder_kind::message_file:
            if (find_file(p)) return true;
            if (create_folder(p, title_from(source))) return true;
            error = "cannot create the folder " + p + ": " + std::strerror(errno);
            return false;
        case folder_kind::directory:
            if (is_directory(p)) return true;
            if (make_directories(p, 0700) && write_file_atomic(title_file_of(p), title_from(source))) return true;
            error = "cannot create the directory folder " + p;
            return false;
        case folder_kind::none: break;
    }
    error = p + " is not a folder name (it must end in .DMM or .MAI)";
    return false;
}

// Makes sure the import's folder exists, is not open in a window, and opens
// it for appending.
bool open_import_target(std::string_view folder_path, std::string_view source,
                        folder_appender& out, std::string& error) {
    if (!ensure_folder(folder_path, source, error)) return false;
    if (find_open_folder(folder_path)) {
        error = std::string(folder_path) + " is open";
        return false;
    }
    if (!out.open(folder_path)) {
        error = out.error();
        return false;
    }
    return true;
}

// The summary an imported message gets; flags holds what the source format
// said about its status.
message_summary summary_for_import(std::string_view text, std::uint32_t flags, const std::string& bad) {
    message_summary s;
    text_source in(text);
    if (!summarise(in, s, stored_summary_options())) s.sender.assign(bad);
    s.flags |= flags;
    s.file_name.assign(unique_name() + ".CNR");
    return s;
}

// The read and replied flags of mbox Status: and X-Status: headers (the
// header's lines are looked at by their first letters only).
std::uint32_t mbox_status_flags(std::string_view text) {
    std::uint32_t flags = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        std::string_view line = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        if (line.empty() || line == "\r") break;
        char c = line[0];
        if (c == 'S' || c == 's' || c == 'X' || c == 'x') {
            if (auto f = split_header_line(line)) {
                if (iequals(f->name, "Status") && f->value.find('R') != std::string_view::npos) flags |= flag_read;
                if (iequals(f->name, "X-Status") && f->value.find('A') != std::string_view::npos) flags |= flag_replied;
            }
        }
        if (lf == std::string_view::npos) break;
        pos = lf + 1;
    }
    return flags;
}

// The mbox "From " line of a message: envelope sender and date.
std::string from_line(const std::string& text) {
    std::string sender, date;
    text_source in(text);
    std::string line;
    for (;;) {
        int last = read_header_line(in, line);
        if (line.empty()) break;
        if (auto f = split_header_line(line)) {
            if (iequals(f->name, "Return-Path") && sender.empty()) {
                std::string v(f->value);
                auto lt = v.find('<'), gt = v.find('>');
                sender = lt != std::string::npos && gt != std::string::npos && gt > lt ? v.substr(lt + 1, gt - lt - 1) : v;
            } else if (iequals(f->name, "From") && sender.empty()) {
                sender = bare_address(f->value, 256);
            } else if (iequals(f->name, "Date") && date.empty()) {
                date = f->value;
            }
        }
        if (last < 0) break;
    }
    sender.erase(std::remove_if(sender.begin(), sender.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }),
                 sender.end());
    if (sender.empty()) sender = "MAILER-DAEMON";
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char when[64] = "Thu Jan  1 00:00:00 1970";
    if (!date.empty()) {
        date_record d;
        parse_date(date, &d);
        int year = d.year < 50 ? 2000 + d.year : 1900 + d.year;
        if (d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31)
            std::snprintf(when, sizeof when, "%s %s %2d %02d:%02d:%02d %d", days[d.weekday % 7], months[d.month - 1],
                          d.day, d.hour % 24, d.minute % 60, 0, year);
    }
    return "From " + sender + " " + when + "\n";
}

void append_quoted(const std::string& text, std::string& out) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
        std::string_view l(text.data() + pos, end - pos);
        if (is_from_line(l) || is_quoted_from(l)) out.push_back('>');
        out.append(l);
        pos = end;
    }
    if (text.empty() || text.back() != '\n') out.push_back('\n');
    out.push_back('\n');
}

// The position of the first "\nFrom " at or after from, or npos. Mail is
// mostly lines of text and base64, so the scan tests sixteen positions at
// a time for a line feed followed by 'F'.
std::size_t find_from_line(std::string_view buf, std::size_t from) {
    static constexpr char separator[] = "\nFrom ";
    constexpr std::size_t length = sizeof separator - 1;
    const char* p = buf.data() + std::min(from, buf.size());
    const char* const end = buf.data() + buf.size();
#if defined(__SSE2__)
    const __m128i line_feed = _mm_set1_epi8('\n'), capital_f = _mm_set1_epi8('F');
    while (end - p >= 17) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, line_feed), _mm_cmpeq_epi8(b, capital_f))));
        while (mask) {
            const char* hit = p + __builtin_ctz(mask);
            if (static_cast<std::size_t>(end - hit) >= length && std::memcmp(hit, separator, length) == 0)
                return static_cast<std::size_t>(hit - buf.data());
            mask &= mask - 1;
        }
        p += 16;
    }
#endif
    const void* hit = p < end ? ::memmem(p, static_cast<std::size_t>(end - p), separator, length) : nullptr;
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - buf.data()) : std::string_view::npos;
}

// The start of the next line beginning ">*From " at or after from, or npos.
// '>' is rare in mail text, so the search goes by it rather than by lines.
// The first byte counts as a line's start unless told otherwise (a piece
// of a message that begins inside a line).
std::size_t next_quoted_from(std::string_view bytes, std::size_t from, bool first_starts_line = true) {
    while (from < bytes.size()) {
        const void* hit = std::memchr(bytes.data() + from, '>', bytes.size() - from);
        if (!hit) return std::string_view::npos;
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
        if ((at == 0 && first_starts_line) || (at > 0 && bytes[at - 1] == '\n')) {
            std::size_t lf = bytes.find('\n', at);
            if (is_quoted_from(bytes.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at + 1)))
                return at;
            // Skip the rest of this line's '>' run.
        }
        from = at + 1;
    }
    return std::string_view::npos;
}

// Where a piece of a large message may end, from pos (a line's start when
// line_start): never in the last seven bytes, where a line end may yet
// turn out to begin the next "From " line (with the CR before it) or to be
// the file's final empty line; and never inside a line whose leading '>'
// run is not yet followed by five bytes, since a ">*From " line loses one
// '>'. Then the cut is at the line end before it, which the next piece
// begins with. pos when nothing may go yet.
std::size_t piece_end(std::string_view buf, std::size_t pos, bool line_start) {
    if (buf.size() < pos + 8) return pos;
    const std::size_t cut = buf.size() - 7;
    const std::size_t lf = buf.rfind('\n', cut - 1);
    const bool has_lf = lf != std::string_view::npos && lf >= pos;
    if (!has_lf && !line_start) return cut;
    const std::size_t line = has_lf ? lf + 1 : pos;
    std::size_t run = line;
    while (run < cut && buf[run] == '>') ++run;
    if (run == line || run + 5 <= cut) return cut;
    return has_lf ? lf : pos;
}

// The message bytes with one '>' taken off each line ">*From ".
void append_unquoted(std::string_view bytes, std::size_t first_quoted, std::string& out) {
    std::size_t copied = 0;  // bytes[0, copied) are in out
    for (std::size_t at = first_quoted; at != std::string_view::npos; at = next_quoted_from(bytes, at + 1)) {
        out.append(bytes.substr(copied, at - copied));
        copied = at + 1;  // drop one '>'
    }
    out.append(bytes.substr(copied));
}

}  // namespace

bool mbox_reader::open(std::string_view path) {
    if (!file_.open(path)) return false;
    std::int64_t n = fd_size(file_.fd());
    size_ = n > 0 ? static_cast<std::uint64_t>(n) : 0;
    return true;
}

bool mbox_reader::fill() {
    if (eof_) return false;
    if (pos_ > 0) {
        buffer_.erase(0, pos_);
        pos_ = 0;
    }
    std::size_t old = buffer_.size();
    buffer_.resize(old + read_block);
    std::size_t got = file_.read(buffer_.data() + old, read_block);
    buffer_.resize(old + got);
    if (got == 0) {
        error_ = file_.error();
        eof_ = true;
        return false;
    }
    return true;
}

bool mbox_reader::skip_line() {
    std::size_t from = pos_;
    for (;;) {
        std::size_t lf = buffer_.find('\n', from);
        if (lf != std::string::npos) {
            consumed_ += lf + 1 - pos_;
            pos_ = lf + 1;
            return true;
        }
        std::size_t scanned = buffer_.size() - pos_;
        if (!fill()) {
            consumed_ += buffer_.size() - pos_;
            pos_ = buffer_.size();
            return false;
        }
        from = pos_ + scanned;
    }
}

bool mbox_reader::next(std::string& message) {
    std::string_view view;
    std::string storage;
    if (!next(view, storage)) {
        message.clear();
        return false;
    }
    message.assign(view);
    return true;
}

bool mbox_reader::next(std::string_view& message, std::string& storage) {
    bool complete = false;
    return next_part(message, storage, complete, std::string_view::npos);
}

bool mbox_reader::next_part(std::string_view& message, std::string& storage, bool& complete,
                            std::size_t part_size) {
    message = {};
    storage.clear();
    complete = false;
    if (file_.fd() < 0 || done_) return false;
    if (!in_message_) {
        if (skip_from_line_) {
            skip_from_line_ = false;
            (void)skip_line();  // at the end the reads below find nothing
        }
        if (!started_) {
            // The first "From " line, at the start of a line.
            for (;;) {
                if (buffer_.size() - pos_ < 5 && !eof_ && fill()) continue;
                if (buffer_.compare(pos_, 5, "From ") == 0) break;
                if (!skip_line()) {
                    done_ = true;
                    return false;
                }
            }
            started_ = true;
            if (!skip_line()) {
                done_ = true;
                return false;
            }
        }
    }
    const bool first_piece = !in_message_;
    // The message's bytes, unquoted only when some line needs it; otherwise
    // a view of the read buffer, valid until the next call. A later piece
    // begins at a line end held back from the piece before it.
    auto deliver = [&](std::string_view bytes) {
        std::size_t quoted = next_quoted_from(bytes, 0, first_piece);
        if (quoted == std::string_view::npos) {
            message = bytes;
        } else {
            append_unquoted(bytes, quoted, storage);
            message = storage;
        }
        if (bytes.size() >= 2) {
            emitted_[0] = bytes[bytes.size() - 2];
            emitted_[1] = bytes.back();
        } else if (bytes.size() == 1) {
            emitted_[0] = emitted_[1];
            emitted_[1] = bytes[0];
        }
    };
    auto end_message = [&] {
        in_message_ = false;
        complete = true;
        return true;
    };
    // The byte before buffer position i, counting what earlier pieces gave;
    // at the start of a message the "From " line's newline.
    auto before = [&](std::size_t i, std::size_t back) -> char {
        if (i >= pos_ + back) return buffer_[i - back];
        if (first_piece) return '\n';
        std::size_t k = back - (i - pos_);  // 1 or 2 bytes into what was given
        return k == 1 ? emitted_[1] : emitted_[0];
    };
    // pos_ is at the first byte after a "From " line, or where the piece
    // before this one ended.
    std::size_t search = pos_;
    for (;;) {
        std::string_view buf(buffer_);
        const std::size_t h = find_from_line(buf, search);
        if (h == std::string_view::npos) {
            std::size_t keep = buf.size() - pos_;
            if (keep >= part_size) {
                if (std::size_t cut = piece_end(buf, pos_, first_piece); cut > pos_) {
                    deliver(buf.substr(pos_, cut - pos_));
                    consumed_ += cut - pos_;
                    pos_ = cut;
                    in_message_ = true;
                    return true;
                }
            }
            std::size_t rescan = keep > 5 ? keep - 5 : 0;
            if (fill()) {
                search = pos_ + rescan;
                continue;
            }
            // The last message: its final empty line separates nothing.
            std::string_view rest = std::string_view(buffer_).substr(pos_);
            if (rest.empty() && first_piece) {
                done_ = true;
                return false;
            }
            auto ends = [&](std::string_view tail) {
                for (std::size_t k = 1; k <= tail.size(); ++k)
                    if (before(pos_ + rest.size(), k) != tail[tail.size() - k]) return false;
                return true;
            };
            if (first_piece && (rest == "\n" || rest == "\r\n")) rest = {};
            else if (rest.size() >= 1 && ends("\n\n")) rest.remove_suffix(1);
            else if (rest.size() >= 2 && ends("\n\r\n")) rest.remove_suffix(2);
            deliver(rest);
            consumed_ += buffer_.size() - pos_;
            pos_ = buffer_.size();
            done_ = true;
            return end_message();
        }
        // A separator only when the line before it is empty; the byte
        // before a message's first byte is the newline of its "From " line.
        std::size_t empty_start = std::string_view::npos;
        if (before(h, 1) == '\n') empty_start = h;
        else if (h > pos_ && buf[h - 1] == '\r' && before(h - 1, 1) == '\n') empty_start = h - 1;
        if (empty_start == std::string_view::npos) {
            search = h + 1;
            continue;
        }
        deliver(buf.substr(pos_, empty_start - pos_));
        consumed_ += h + 1 - pos_;
        pos_ = h + 1;
        skip_from_line_ = true;  // the next message's "From " line, next time
        return end_message();
    }
}

migration_result import_mbox(std::string_view mbox_path, std::string_view folder_path) {
    migration_result r;
    mbox_reader in;
    if (!in.open(mbox_path)) {
        r.error = "cannot open " + std::string(mbox_path) + ": " + std::strerror(errno);
        return r;
    }
    std::string_view text;
    std::string storage;
    bool complete = false;
    // The first message before the folder is touched: a file that holds
    // none (no "From " line at the start of a line) imports nothing and
    // creates no folder.
    if (!in.next_part(text, storage, complete)) {
        r.error = in.read_error() ? "cannot read " + std::string(mbox_path) + ": " + std::strerror(errno)
                                  : "no message found in " + std::string(mbox_path) +
                                        " (an mbox message begins with a line \"From \")";
        return r;
    }
    folder_appender out;
    if (!open_import_target(folder_path, mbox_path, out, r.error)) return r;
    const std::string bad = string_text(str_bad_message);
    bool piecewise = false;
    do {
        bool ok;
        if (complete && !piecewise) {
            ok = out.append(text, summary_for_import(text, mbox_status_flags(text), bad));
        } else {
            // A large message, a piece at a time; its first piece (several
            // megabytes) holds the header that the summary is made from.
            ok = piecewise || out.begin_message(summary_for_import(text, mbox_status_flags(text), bad));
            piecewise = true;
            ok = ok && out.add_piece(text);
            if (ok && complete) {
                piecewise = false;
                ok = out.end_message();
            }
            current_host().progress(static_cast<long>(in.position() >> 10), static_cast<long>(in.size() >> 10));
        }
        if (!ok) {
            r.error = out.error();
            return r;
        }
        if (out.count() % 512 == 0)
            current_host().progress(static_cast<long>(in.position() >> 10), static_cast<long>(in.size() >> 10));
    } while (in.next_part(text, storage, complete));
    current_host().progress(0, 0);
    if (in.read_error()) {
        out.abort();
        r.error = "cannot read " + std::string(mbox_path);
        return r;
    }
    if (!out.commit()) {
        r.error = out.error();
        return r;
    }
    r.messages = out.count();
    return r;
}

namespace {

// One maildir message into the folder, read a piece at a time: one that
// fits in a piece is added whole, a larger one piece by piece (its first
// piece holds the header that the summary is made from), so memory stays
// bounded whatever its size.
bool import_maildir_file(const std::string& path, std::uint32_t flags, const std::string& bad, std::string& piece,
                         folder_appender& out, std::string& error) {
    file_range in;
    in.adopt(open_regular(path));
    auto cannot_read = [&] {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    };
    if (in.fd() < 0) return cannot_read();
    bool piecewise = false;
    for (;;) {
        std::size_t got = 0;
        while (got < piece.size()) {
            std::size_t n = in.read(piece.data() + got, piece.size() - got);
            if (n == 0) break;
            got += n;
        }
        if (in.error()) return cannot_read();
        const std::string_view text(piece.data(), got);
        const bool last = got < piece.size();
        bool ok;
        if (!piecewise && last) {
            ok = out.append(text, summary_for_import(text, flags, bad));
        } else {
            ok = piecewise || out.begin_message(summary_for_import(text, flags, bad));
            piecewise = true;
            ok = ok && out.add_piece(text) && (!last || out.end_message());
        }
        if (!ok) {
            error = out.error();
            return false;
        }
        if (last) return true;
    }
}

}  // namespace

migration_result import_maildir(std::string_view maildir, std::string_view folder_path) {
    migration_result r;
    std::string dir = to_slashes(maildir);
    struct entry {
        std::string path, name;
        bool is_new;
    };
    std::vector<entry> files;
    for (const char* sub : {"cur", "new"}) {
        std::string d = path_join(dir, sub);
        for (auto& name : list_directory(d)) {
            if (name.empty() || name[0] == '.') continue;
            std::string p = path_join(d, name);
            struct stat st;
            if (::lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
            if (!S_ISREG(st.st_mode)) {
                // Never what a link names, nor a FIFO or a device.
                current_host().warning(msg_bad_message, p, bad_message_reason_text(reason_not_regular));
                continue;
            }
            files.push_back({p, name, std::string_view(sub) == "new"});
        }
    }
    if (files.empty() && !is_directory(path_join(dir, "cur")) && !is_directory(path_join(dir, "new"))) {
        r.error = dir + " is not a maildir (it has no cur or new directory)";
        return r;
    }
    // Maildir names begin with the delivery time: name order is arrival order.
    std::sort(files.begin(), files.end(), [](const entry& a, const entry& b) { return a.name < b.name; });
    folder_appender out;
    if (!open_import_target(folder_path, maildir, out, r.error)) return r;
    const std::string bad = string_text(str_bad_message);
    long done = 0;
    std::string piece(mbox_reader::default_part_size, '\0');
    for (const auto& f : files) {
        std::uint32_t flags = 0;
        if (auto info = f.name.rfind(":2,"); info != std::string::npos && !f.is_new) {
            std::string_view letters = std::string_view(f.name).substr(info + 3);
            if (letters.find('S') != std::string_view::npos) flags |= flag_read;
            if (letters.find('R') != std::string_view::npos) flags |= flag_replied;
        }
        if (!import_maildir_file(f.path, flags, bad, piece, out, r.error)) {
            out.abort();
            return r;
        }
        if (++done % 512 == 0) current_host().progress(done, static_cast<long>(files.size()));
    }
    current_host().progress(0, 0);
    if (!out.commit()) {
        r.error = out.error();
        return r;
    }
    r.messages = out.count();
    return r;
}

migration_result export_mbox(std::string_view folder_path, std::string_view mbox_path) {
    migration_result r;
    std::string target = to_slashes(mbox_path);
    if (file_exists(target)) {
        r.error = target + " exists; it is not overwritten";
        return r;
    }
    // A message file without its index lists nothing; exporting it would
    // say "0 messages" as if the folder were empty.
    if (kind_of_folder(folder_path) == folder_kind::message_file) {
        std::string dmi = index_path_of(to_slashes(folder_path));
        unique_fd index = open_fd(dmi, O_RDONLY);
        if (!index.ok()) {
            r.error = "cannot read the index " + dmi + ": " + std::strerror(errno) + " (dmtool reindex rebuilds it)";
            return r;
        }
    }
    int folder = open_folder(folder_path);
    if (folder == 0) {
        r.error = "cannot open the folder " + std::string(folder_path);
        return r;
    }
    atomic_file out;
    if (!out.open(target, 0600)) {
        release_folder(folder);
        r.error = "cannot create " + target + ": " + std::strerror(out.error());
        return r;
    }
    std::string chunk;
    long done = 0;
    bool write_failed = false;
    long total = 0;
    // One message into the mbox; false stops the export.
    auto export_one = [&](const message_summary& s) {
        auto text = message_text(s, folder);
        if (!text) {
            r.error = "cannot read the message " + std::string(s.file_name.view());
            return false;
        }
        chunk += from_line(*text);
        append_quoted(*text, chunk);
        if (chunk.size() >= read_block) {
            if (!out.write(chunk)) {
                write_failed = true;
                return false;
            }
            chunk.clear();
        }
        if (++done % 512 == 0) current_host().progress(done, total);
        return true;
    };
    folder_record* f = folder_to_change(folder);
    if (f->not_message_file) {
        const std::vector<message_summary>& list = load_folder_list(folder);
        total = static_cast<long>(list.size());
        for (const auto& s : list)
            if (!export_one(s)) break;
    } else {
        // The index is read as the messages are written: a folder of a
        // million messages is never held in memory.
        total = message_count(f->message_path);
        bool read = for_each_index_entry(f->message_path, [&](std::size_t, const message_summary& s) {
            return (s.flags & flag_deleted) || export_one(s);
        });
        if (!read && r.error.empty()) r.error = "cannot read the index of " + f->message_path;
    }
    if (!r.error.empty()) {
        current_host().progress(0, 0);
        out.abort();
        release_folder(folder);
        return r;
    }
    current_host().progress(0, 0);
    // The cause of the first failed write, not whatever errno later calls
    // (progress, the folder's release) left behind.
    bool ok = !write_failed && out.write(chunk) && out.commit();
    release_folder(folder);
    if (!ok) {
        r.error = "cannot write " + target + ": " + std::strerror(out.error());
        return r;
    }
    r.messages = done;
    return r;
}

}  // namespace dm
