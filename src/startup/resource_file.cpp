/*
 * Serves numbered items from an indexed file on demand. open() loads the directory into memory and
 * checks the identity item; from then on a request is a bounds check, a kind check and a
 * positioned read, and the list, text and message readers build on read_item() and differ in how
 * they cut up its bytes. Two long-lived objects share this code: the main file behind resources(),
 * filled by open_resources(), and the string table, opened on first use in the main file's
 * directory. Item requests on a closed object give nullopt, because its directory is empty.
 */
#include "startup/resource_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cctype>

#include "platform/coding.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "startup/identity.h"
#include "startup/text_format.h"

namespace dm {
namespace {

// Loops because pread may deliver fewer bytes than asked. End of file before n bytes counts as
// failure, and n == 0 succeeds without reading. The descriptor's own position is not used, so
// reads do not depend on their order.
bool read_at(int fd, std::uint64_t offset, void* buf, std::size_t n) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        ssize_t r = ::pread(fd, p, n, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        offset += static_cast<std::uint64_t>(r);
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

}  // namespace

resource_file::~resource_file() { close(); }

resource_file::resource_file(resource_file&& o) noexcept { *this = std::move(o); }

resource_file& resource_file::operator=(resource_file&& o) noexcept {
    if (this != &o) {
        // The self test above matters here: without it a self-move would close the file it is
        // meant to keep.
        close();
        fd_ = std::move(o.fd_);
        path_ = std::move(o.path_);
        data_offset_ = o.data_offset_;
        entries_ = std::move(o.entries_);
    }
    return *this;
}

// The old file is closed first, so a failed open leaves the object closed. A short header or
// directory gives not_found; only the identity check gives invalid.
resource_file::open_result resource_file::open(std::string_view path) {
    close();
    unique_fd fd = open_fd(path, O_RDONLY);
    if (!fd) return open_result::not_found;
    std::uint8_t head[4];
    if (!read_at(fd.get(), 0, head, 4) || head[1] == 0) return open_result::not_found;
    std::size_t n = get_u16le(head, 2);
    std::vector<std::uint8_t> dir(n * resource_entry_size);
    if (!read_at(fd.get(), 4, dir.data(), dir.size())) return open_result::not_found;
    // The members must be set before the identity check, since read_item() works through them;
    // close() undoes this if the check fails.
    fd_ = std::move(fd);
    path_ = std::string(path);
    // With n = 3 the directory takes 21 bytes, so item offsets count from byte 25.
    data_offset_ = static_cast<std::uint32_t>(4 + dir.size());
    entries_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::span<const std::uint8_t> e(dir.data() + i * resource_entry_size, resource_entry_size);
        entries_[i] = {get_u32le(e, 0), get_u16le(e, 4), get_u8(e, 6)};
    }
    auto id = read_item(0, item_identity, 122);
    if (!id || id->size() < 2 || get_u16le(as_bytes(*id), 0) != resource_identity_value) {
        close();
        return open_result::invalid;
    }
    return open_result::ok;
}

// path_ keeps its last value, so is_open() has to be asked before path() is relied on.
void resource_file::close() {
    fd_.reset();
    entries_.clear();
}

std::optional<resource_entry> resource_file::item_info(int number) const {
    if (number < 0 || static_cast<std::size_t>(number) >= item_count()) return std::nullopt;
    return entries_[static_cast<std::size_t>(number)];
}

std::optional<std::string> resource_file::read_item(int number, int kind,
                                                    std::size_t max_length) const {
    auto e = item_info(number);
    if (!e || !fd_) return std::nullopt;
    if (kind != item_any && e->kind != kind) return std::nullopt;
    std::string out(std::min<std::size_t>(e->length, max_length), '\0');
    // The sum is made in 64 bits, so a large 32-bit item offset cannot wrap round to the start of
    // the file.
    if (!read_at(fd_.get(), std::uint64_t(data_offset_) + e->offset, out.data(), out.size()))
        return std::nullopt;
    return out;
}

std::optional<std::vector<std::string>> parse_list_item(std::string_view bytes) {
    if (bytes.size() < 8) return std::nullopt;
    auto b = as_bytes(bytes);
    std::size_t count = get_u16le(b, 6);
    // For count = 2 the table runs from byte 8 to 20, and an offset of 0 means byte 20. The extra
    // last offset takes up room but is not read.
    std::size_t table = 8, table_end = table + 4 * (count + 1);
    if (table_end > bytes.size()) return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t off = table_end + get_u32le(b, table + 4 * i);
        // One offset outside the item rejects the whole list, so indexes never shift.
        if (off >= bytes.size()) return std::nullopt;
        std::size_t end = bytes.find('\0', off);
        if (end == std::string_view::npos) end = bytes.size();
        texts.emplace_back(bytes.substr(off, end - off));
    }
    return texts;
}

std::optional<std::vector<std::string>> resource_file::read_list(int number) const {
    auto item = read_item(number, item_list);
    if (!item) return std::nullopt;
    return parse_list_item(*item);
}

std::optional<std::string> resource_file::read_text(int number) const {
    auto item = read_item(number, item_any);
    if (!item) return std::nullopt;
    auto nul = item->find('\0');
    if (nul != std::string::npos) item->resize(nul);
    return item;
}

std::optional<resource_file::message> resource_file::message_text(int number, std::string_view a,
                                                                  std::string_view b) const {
    auto item = read_item(number, item_message);
    if (!item) return std::nullopt;
    auto nul = item->find('\0');
    if (nul != std::string::npos) item->resize(nul);
    message m;
    auto eol = item->find('\n');
    std::string_view body;
    if (eol == std::string::npos) {
        m.title = *item;
    } else {
        m.title = item->substr(0, eol);
        if (!m.title.empty() && m.title.back() == '\r') m.title.pop_back();
        // body is a view into item, which must stay unchanged until format_message() has run.
        body = std::string_view(*item).substr(eol + 1);
    }
    m.text = format_message(body, a, b);
    return m;
}

std::string format_message(std::string_view fmt, std::string_view a, std::string_view b) {
    const format_arg args[2] = {std::string(a), std::string(b)};
    return format_text(fmt, args);
}

resource_file& resources() {
    static resource_file file;
    return file;
}

resource_file::open_result open_resources(std::string_view program_dir,
                                          std::string_view language_code) {
    std::vector<std::string> names;
    if (!language_code.empty()) names.push_back("WINDM" + ascii_upper(language_code) + ".DAT");
    names.emplace_back("WINDMAIL.DAT");
    for (const auto& name : names) {
        auto found = find_file(path_join(program_dir, name));
        if (!found) continue;
        auto r = resources().open(*found);
        if (r == resource_file::open_result::invalid) {
            current_host().stop_box("Resource file error",
                                    format_message("%s is invalid, or an incorrect version.", *found, {}));
        }
        // The first file found decides the result, even when it fails to open; WINDMAIL.DAT is
        // tried only if the language file does not exist.
        return r;
    }
    return resource_file::open_result::not_found;
}

void close_resources() { resources().close(); }

std::string string_table_text_or(int number, const char* fallback) {
    std::string t = string_table_text(number).value_or("");
    return t.empty() ? std::string(fallback) : t;
}

std::optional<std::string> string_table_text(int number) {
    static resource_file table;
    static std::string opened_dir;
    std::string dir = directory_part(resources().path());
    if (!resources().is_open() || dir.empty()) dir = program().program_dir;
    // The table stays open between calls and is reopened when the directory changes. After a
    // failed open it is still closed, so the next call tries again.
    if (!table.is_open() || opened_dir != dir) {
        table.close();
        opened_dir = dir;
        if (auto found = find_file(path_join(dir, string_table_file))) table.open(*found);
    }
    return table.read_text(number);
}

}  // namespace dm
