/*
 * Keeps a table of stream slots in the shared store state and hands out the slot's position plus
 * one as the stream number, so that 0 can mean failure. Opening fills a slot with a text source;
 * the reading calls look the slot up again each time and give a neutral answer for a number that
 * is not open. A folder entry borrows the folder's descriptor, any other stream owns its own. Each
 * successful open needs a close_message, or the slot stays taken. A second table holds the paths
 * of registered files, found through the summary's index.
 */
#include "store/message_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/fs.h"
#include "platform/host.h"
#include "startup/identity.h"
#include "store/folder_file.h"
#include "store/folder_table.h"
#include "store/store_context.h"
#include "store/store_messages.h"

namespace dm {
namespace {

std::array<stream_slot, max_message_streams>& streams() { return store_state().streams; }
std::array<std::string, max_registered_files>& registered() { return store_state().registered; }
decrypt_hook& decryptor() { return store_state().decryptor; }

// Stream 1 is element 0 and stream 50 is element 49. Numbers out of range and unused slots give
// nullptr, so callers may pass 0 or a closed stream.
stream_slot* slot(int stream) {
    if (stream < 1 || stream > max_message_streams) return nullptr;
    auto& s = streams()[static_cast<std::size_t>(stream - 1)];
    return s.used ? &s : nullptr;
}

// Finds a slot without reserving it: it stays free until used is set, so an open that fails early
// has nothing to undo.
int free_slot() {
    for (int i = 0; i < max_message_streams; ++i)
        if (!streams()[static_cast<std::size_t>(i)].used) return i + 1;
    return 0;
}

// Opens path read and write, else read only.
unique_fd open_either(const std::string& path, bool& read_only) {
    unique_fd fd = open_fd(path, O_RDWR);
    read_only = !fd;
    if (!fd) fd = open_fd(path, O_RDONLY);
    return fd;
}

// The same for a message that is a file of its own in a mailbox directory
// (new mail may be dropped there by others): only a regular file, never
// what a link names.
unique_fd open_own_file(const std::string& path, bool& read_only) {
    unique_fd fd = open_regular(path, O_RDWR);
    read_only = !fd;
    // ELOOP is how a refused link shows, and asking for less access would not change that; other
    // errors, such as a missing write permission, get a read-only try.
    if (!fd && errno != ELOOP && errno != EINVAL) fd = open_regular(path, O_RDONLY);
    return fd;
}

}  // namespace

void set_decrypt_hook(decrypt_hook hook) { decryptor() = hook; }

std::string message_directory(int folder) {
    if (folder == new_mail_directory) return identity().newmail_dir;
    if (folder == home_directory) return identity().home_dir;
    if (auto* f = folder_at(folder)) return f->directory;
    return {};
}

int open_message(const message_summary& s, int folder, bool decrypt) {
    const folder_record* f = nullptr;
    if (s.is_folder_entry()) {
        f = folder_at(folder);
        struct stat st;
        // Tested before a slot is filled: in a message file of 1000 bytes an entry at offset 1200
        // is refused, as is one of size 0.
        if (!f || !f->fd || ::fstat(f->fd.get(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) < s.offset ||
            s.size < 1) {
            current_host().error(msg_message_unreadable, s.file_name.view());
            return 0;
        }
    }
    int n = free_slot();
    if (n == 0) return 0;
    stream_slot& slot = streams()[static_cast<std::size_t>(n - 1)];

    if (f) {
        slot.source = text_source(f->fd.get(), s.offset);
        slot.read_only = f->read_only;
        // The descriptor stays the folder's, so closing this stream must not close it.
        slot.own_fd.reset();
    } else {
        std::string path;
        bool in_mailbox = false;
        if (s.is_registered()) {
            path = registered_path(s);
            // A registered path may name a directory; the summary's file name then completes it.
            if (is_directory(path)) path = path_join(path, s.file_name.view());
        } else if (is_plain_file_name(s.file_name.view())) {
            std::string dir = message_directory(folder);
            // For an open folder's number an empty directory leaves path empty, which ends in the
            // error below instead of a lookup in the wrong place.
            if (!dir.empty() || folder == new_mail_directory || folder == home_directory)
                path = path_join(dir, s.file_name.view());
            in_mailbox = true;
        }
        if (path.empty()) {
            current_host().error(msg_message_unreadable, s.file_name.view());
            return 0;
        }
        bool ro = false;
        unique_fd fd = in_mailbox ? open_own_file(to_slashes(path), ro) : open_either(to_slashes(path), ro);
        if (!fd) return 0;
        // A read-only folder makes the stream read-only even when the file itself could be opened
        // for writing.
        if (auto* rec = folder_at(folder)) ro = ro || rec->read_only;
        // The source takes the descriptor number before the move hands its ownership to the slot.
        slot.source = text_source(fd.get(), 0);
        slot.own_fd = std::move(fd);
        slot.read_only = ro;
    }
    slot.used = true;
    slot.offset = s.offset;
    slot.summary = s;
    slot.folder = folder;
    slot.temp_file.clear();

    if (decrypt && (s.flags & flag_encrypted)) {
        // The hook reads from the slot's own source and may leave it at another position.
        std::string plain = decryptor() ? decryptor()(slot.source, s, folder) : std::string();
        bool ro = false;
        unique_fd fd = plain.empty() ? unique_fd() : open_either(plain, ro);
        // Without a plain text the stream still opens, on the encrypted bytes, and goes back to
        // the start of the message.
        if (!fd) {
            current_host().warning(msg_decrypt_impossible);
            slot.source.seek(s.offset);
        } else {
            slot.source = text_source(fd.get(), 0);
            slot.own_fd = std::move(fd);
            slot.temp_file = plain;
            // Offsets now count from the start of the temporary file, not from the entry's place
            // in the folder.
            slot.offset = 0;
        }
    }
    return n;
}

int open_message_file(std::string_view path, bool delete_when_closed) {
    int n = free_slot();
    if (n == 0) return 0;
    bool ro = false;
    unique_fd fd = open_either(to_slashes(path), ro);
    if (!fd) return 0;
    stream_slot& slot = streams()[static_cast<std::size_t>(n - 1)];
    slot.used = true;
    slot.source = text_source(fd.get(), 0);
    slot.own_fd = std::move(fd);
    slot.offset = 0;
    slot.summary = message_summary{};
    slot.summary.file_name.assign(file_name_part(path));
    slot.read_only = ro;
    slot.folder = home_directory;
    // The path doubles as the delete mark: close_message removes whatever file is named here.
    slot.temp_file = delete_when_closed ? to_slashes(path) : std::string();
    return n;
}

bool read_line(int stream, std::string& out, std::size_t size) {
    auto* s = slot(stream);
    if (!s) {
        out.clear();
        return false;
    }
    return s->source.read_line(out, size);
}

int read_char(int stream) {
    auto* s = slot(stream);
    return s ? s->source.get() : -1;
}

void unread_char(int stream, int c) {
    if (auto* s = slot(stream)) s->source.unget(c);
}

std::uint64_t tell(int stream) {
    auto* s = slot(stream);
    return s ? s->source.tell() : 0;
}

bool seek(int stream, std::uint64_t pos) {
    auto* s = slot(stream);
    return s && s->source.seek(pos);
}

void close_message(int stream) {
    auto* s = slot(stream);
    if (!s) return;
    // Must come before the slot is reset, which clears the path.
    if (!s->temp_file.empty()) ::unlink(s->temp_file.c_str());
    *s = stream_slot{};
}

text_source* stream_source(int stream) {
    auto* s = slot(stream);
    return s ? &s->source : nullptr;
}

const message_summary* stream_summary(int stream) {
    auto* s = slot(stream);
    return s ? &s->summary : nullptr;
}

int stream_folder(int stream) {
    auto* s = slot(stream);
    // A stream that is not open also answers 0, the number of the new-mail directory.
    return s ? s->folder : 0;
}

bool register_file(std::string_view path, message_summary& s) {
    auto& table = registered();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!table[i].empty()) continue;
        table[i] = to_slashes(path);
        // Position 3 gives index 65503, which registered_path turns back into 3.
        s.index = static_cast<std::uint16_t>(registered_index_base + i);
        s.offset = 0;
        return true;
    }
    return false;
}

void release_file(message_summary& s) {
    if (!s.is_registered()) return;
    std::size_t i = s.index - registered_index_base;
    if (i < registered().size()) registered()[i].clear();
    // Copies of the summary keep the old index and would name whichever file takes the slot next.
    s.index = 0;
}

std::string registered_path(const message_summary& s) {
    if (!s.is_registered()) return {};
    std::size_t i = s.index - registered_index_base;
    return i < registered().size() ? registered()[i] : std::string();
}

}  // namespace dm
