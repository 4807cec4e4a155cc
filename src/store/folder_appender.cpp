/*
 * Adds messages to a folder, either a message file with an index beside it or a directory with one
 * file per message. After open, a message comes whole through append or in pieces through
 * begin_message, add_piece and end_message, and commit makes the additions last. In a message
 * file, end_ and index_end_ already count the bytes still buffered in data_ and records_, so a
 * flush writes each buffer at that end minus its size. Until commit, abort can cut both files back
 * to the lengths open noted; a directory keeps the message files already written.
 */
#include "store/folder_appender.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include "parse/text_source.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/operations.h"
#include "platform/safe_file.h"
#include "store/end_byte_escape.h"
#include "store/file_io.h"
#include "store/folder_file.h"
#include "store/stored_summary.h"
#include "store/summary.h"

namespace dm {
namespace {
constexpr std::size_t flush_size = 4 << 20;
// Texts from this size on bypass data_; it is also the block size when a re-encoded message is
// copied down.
constexpr std::size_t direct_write_size = 1 << 20;
}

// Without a commit this takes the additions to a message file back; after one, the descriptors are
// closed and abort changes nothing on disk.
folder_appender::~folder_appender() { abort(); }

// Ends the whole session, not just the current message: abort also drops the messages added since
// open. Callers build the text with strerror before abort can change errno.
bool folder_appender::fail(std::string why) {
    error_ = std::move(why);
    abort();
    return false;
}

bool folder_appender::open(std::string_view folder_path) {
    abort();
    error_.clear();
    count_ = unread_ = 0;
    path_ = to_slashes(folder_path);
    // Asked before the cleanup below, which would otherwise touch the files of a running
    // operation.
    if (operations().in_use(path_)) return fail(path_ + " is in use by an operation that is running");
    directory_ = kind_of_folder(path_) == folder_kind::directory;
    remove_stale_temp_files(path_);
    if (directory_) {
        if (!is_directory(path_)) return fail(path_ + " is not a directory folder");
        return true;
    }
    finish_interrupted_compress(path_);
    index_path_ = index_path_of(path_);
    fd_ = open_fd(path_, O_RDWR);
    ifd_ = open_fd(index_path_, O_RDWR);
    if (!fd_ || !ifd_) return fail("cannot open " + (!fd_ ? path_ : index_path_) + ": " + std::strerror(errno));
    std::int64_t size = fd_size(fd_.get()), isize = fd_size(ifd_.get());
    if (size < static_cast<std::int64_t>(folder_header_size) || isize < 0)
        return fail(path_ + " is not a folder's message file");
    start_ = end_ = static_cast<std::uint64_t>(size);
    // Rounded down to whole records: with 5 stray bytes after two records, the next record is
    // written at 2 * summary_size, over the stray bytes.
    index_start_ = index_end_ = static_cast<std::uint64_t>(isize) - static_cast<std::uint64_t>(isize) % summary_size;
    // Set only once both starting lengths are known, since a failure above must close the files
    // without truncating them.
    armed_ = true;
    if (end_ > folder_header_size) {
        char last = 0;
        if (!pread_exact(fd_.get(), &last, 1, end_ - 1)) return fail("cannot read " + path_);
        if (last != message_end_byte) {
            // The last message lacks its end byte, so one is queued ahead of the first new
            // message. For a file of 5000 bytes end_ becomes 5001, and the flush writes from 5001
            // - 1 = 5000.
            data_.push_back(message_end_byte);
            ++end_;
        }
    }
    return true;
}

bool folder_appender::append(std::string_view text, message_summary s) {
    std::string escaped;
    if (text.find(message_end_byte) != std::string_view::npos) {
        escaped = text;
        // The entry describes what is stored, not the text before escaping.
        if (escape_end_bytes(escaped)) s = summary_of_stored(escaped, s);
        // The view now points into escaped, which therefore has to live until the function
        // returns.
        text = escaped;
    }
    s.flags &= ~(flags_never_stored | flag_deleted);
    if (directory_) {
        std::string bytes(text);
        bytes.push_back(message_end_byte);
        for (int attempt = 0; attempt < 10; ++attempt) {
            std::string file = path_join(path_, unique_name() + ".CNR");
            if (write_new_file(file, bytes, 0600)) {
                ++count_;
                return true;
            }
            // Only a name already taken is worth another try with a new one. A failure here does
            // not go through fail, so the session stays open.
            if (errno != EEXIST) break;
        }
        error_ = "cannot write a message file in " + path_ + ": " + std::strerror(errno);
        return false;
    }
    if (!fd_) return false;
    const std::uint64_t size = text.size() + 1;
    // Checked before the casts below, which would cut larger values. With end_ at 4294967290, a
    // text of 4 bytes plus its end byte just fits and one of 5 is refused.
    if (end_ + size > std::numeric_limits<std::uint32_t>::max())
        return fail(path_ + " would grow beyond the 4 GB its index can address");
    s.offset = static_cast<std::uint32_t>(end_);
    s.size = static_cast<std::uint32_t>(size);
    s.index = static_cast<std::uint16_t>(index_end_ / summary_size);
    if (text.size() >= direct_write_size) {
        // Large messages go straight to the file, without a copy.
        if (!flush_data()) return false;
        if (!write_at(fd_.get(), text, end_) || !write_at(fd_.get(), std::string_view(&message_end_byte, 1), end_ + text.size()))
            return fail("cannot write " + path_ + ": " + std::strerror(errno));
    } else {
        data_ += text;
        data_.push_back(message_end_byte);
    }
    // Moved before add_record, which may flush and works out the position of data_ from end_.
    end_ += size;
    return add_record(s);
}

// Queues the index record and advances index_end_ with it, so that the two agree when either
// buffer's size sets off a flush.
bool folder_appender::add_record(const message_summary& s) {
    std::array<std::uint8_t, summary_size> record{};
    encode(s, record);
    records_.append(reinterpret_cast<const char*>(record.data()), record.size());
    index_end_ += summary_size;
    ++count_;
    if (!(s.flags & flag_read)) ++unread_;
    if ((data_.size() >= flush_size || records_.size() >= flush_size) && !flush()) return false;
    return true;
}

// Starts a message whose pieces are written straight to disk: to a temporary file in a directory
// folder, otherwise at end_ of the message file. end_ stays put until end_message, so in a message
// file append must not be called in between, as it would write over the pieces.
bool folder_appender::begin_message(message_summary s) {
    if (!directory_ && !fd_) return false;
    // Discards the temporary file of a message that was begun but never ended.
    drop_piece_file();
    piecewise_ = true;
    piece_end_bytes_ = false;
    piece_summary_ = s;
    if (directory_) {
        piece_file_ = open_new_file(path_, piece_path_);
        piece_fd_ = piece_file_.get();
        if (!piece_file_) {
            piecewise_ = false;
            error_ = "cannot write a message file in " + path_ + ": " + std::strerror(errno);
            return false;
        }
        piece_start_ = piece_end_ = 0;
        return true;
    }
    if (!flush_data()) return false;
    piece_fd_ = fd_.get();
    piece_path_ = path_;
    piece_start_ = piece_end_ = end_;
    return true;
}

bool folder_appender::add_piece(std::string_view bytes) {
    if (!piecewise_) return false;
    // Only noted here: how a 0x1A is re-encoded depends on the structure of the whole message, so
    // that waits for end_message.
    if (bytes.find(message_end_byte) != std::string_view::npos) piece_end_bytes_ = true;
    // The extra 1 keeps room for the end byte.
    if (!directory_ && piece_end_ + bytes.size() + 1 > std::numeric_limits<std::uint32_t>::max())
        return fail(path_ + " would grow beyond the 4 GB its index can address");
    if (!write_at(piece_fd_, bytes, piece_end_)) return fail("cannot write " + piece_path_ + ": " + std::strerror(errno));
    piece_end_ += bytes.size();
    return true;
}

namespace {

// Writes at a position of a file, moving on as it goes.
class positioned_sink final : public byte_sink {
public:
    positioned_sink(int fd, std::uint64_t at) : fd_(fd), at_(at) {}
    bool write(std::string_view bytes) override {
        // A failure sticks, so that no later write can follow a gap.
        if (!ok_ || !write_at(fd_, bytes, at_)) return ok_ = false;
        at_ += bytes.size();
        return true;
    }
    std::uint64_t at() const { return at_; }

private:
    int fd_;
    std::uint64_t at_;
    bool ok_ = true;
};

}  // namespace

// The message written at [piece_start_, piece_end_) is re-encoded into the
// space after it, which is then copied down over it (the copy never
// overtakes what it reads, as the target lies before the source).
bool folder_appender::escape_piecewise(std::uint64_t& stored_end) {
    file_source raw;
    if (!raw.open(piece_path_, piece_start_, static_cast<std::int64_t>(piece_end_ - piece_start_)))
        return fail("cannot read " + piece_path_ + ": " + std::strerror(errno));
    positioned_sink escaped(piece_fd_, piece_end_);
    if (!escape_end_bytes(raw, escaped))
        return fail("cannot write " + piece_path_ + ": " + std::strerror(errno));
    const std::uint64_t length = escaped.at() - piece_end_;
    std::string block(direct_write_size, '\0');
    // For pieces at 1000 to 1500 that grow by 2 bytes, the new text lies at 1500 to 2002 and is
    // copied to 1000 to 1502. stored_end is then 1502, and what lies beyond is cut off later.
    for (std::uint64_t done = 0; done < length;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), length - done));
        if (!pread_exact(piece_fd_, block.data(), n, piece_end_ + done) ||
            !write_at(piece_fd_, std::string_view(block.data(), n), piece_start_ + done))
            return fail("cannot write " + piece_path_ + ": " + std::strerror(errno));
        done += n;
    }
    stored_end = piece_start_ + length;
    return true;
}

bool folder_appender::end_message() {
    if (!piecewise_) return false;
    piecewise_ = false;
    return end_piecewise(piece_summary_);
}

bool folder_appender::end_piecewise(message_summary s) {
    std::uint64_t stored_end = piece_end_;
    if (piece_end_bytes_ && !escape_piecewise(stored_end)) return false;
    // Checked again because re-encoding can make the message longer than the pieces add_piece
    // counted.
    if (!directory_ && stored_end + 1 > std::numeric_limits<std::uint32_t>::max())
        return fail(path_ + " would grow beyond the 4 GB its index can address");
    // Written before the summary is taken below: that reader is given only a start, and the end
    // byte is where it stops.
    if (!write_at(piece_fd_, std::string_view(&message_end_byte, 1), stored_end))
        return fail("cannot write " + piece_path_ + ": " + std::strerror(errno));
    if (piece_end_bytes_) {
        // The entry describes what is stored, not the text before escaping.
        text_source stored(piece_fd_, piece_start_);
        s = summary_of_stored(stored, s);
    }
    s.flags &= ~(flags_never_stored | flag_deleted);
    if (directory_) {
        // What the re-encoding left after the message goes before the file
        // gets its name.
        if (::ftruncate(piece_fd_, static_cast<off_t>(stored_end + 1)) != 0) {
            error_ = "cannot write " + piece_path_ + ": " + std::strerror(errno);
            drop_piece_file();
            return false;
        }
        piece_fd_ = -1;
        if (!publish_new_file(std::move(piece_file_), piece_path_, [&] { return path_join(path_, unique_name() + ".CNR"); }, 10)) {
            error_ = "cannot write a message file in " + path_ + ": " + std::strerror(errno);
            return false;
        }
        ++count_;
        return true;
    }
    piece_fd_ = -1;
    // Only now does the message count as part of the file. A stored_end of 1502 gives an end_ of
    // 1503 and, from a start of 1000, a size of 503 with the end byte.
    end_ = stored_end + 1;
    s.offset = static_cast<std::uint32_t>(piece_start_);
    s.size = static_cast<std::uint32_t>(end_ - piece_start_);
    s.index = static_cast<std::uint16_t>(index_end_ / summary_size);
    return add_record(s);
}

void folder_appender::drop_piece_file() {
    // Removal hangs on piece_file_, which is set only for a directory folder; in the other kind
    // piece_path_ is the folder's message file itself.
    if (piece_file_) {
        piece_file_.reset();
        remove_temporary(piece_path_);
    }
    piece_fd_ = -1;
}

bool folder_appender::flush_data() {
    if (data_.empty()) return true;
    if (!write_at(fd_.get(), data_, end_ - data_.size())) return fail("cannot write " + path_ + ": " + std::strerror(errno));
    data_.clear();
    return true;
}

bool folder_appender::flush() {
    // Messages go before their records, so that a record is not written ahead of the text it
    // points to.
    if (!flush_data()) return false;
    if (!write_at(ifd_.get(), records_, index_end_ - records_.size()))
        return fail("cannot write " + index_path_ + ": " + std::strerror(errno));
    records_.clear();
    return true;
}

bool folder_appender::commit() {
    if (directory_) {
        sync_directory_or_say(path_);
        return true;
    }
    // After a failure abort has closed the files, so a commit that follows answers false.
    if (!fd_) return false;
    if (!flush()) return false;
    // A message re-encoded after its pieces were written leaves bytes
    // beyond the end.
    if (fd_size(fd_.get()) > static_cast<std::int64_t>(end_) && ::ftruncate(fd_.get(), static_cast<off_t>(end_)) != 0)
        return fail("cannot write " + path_ + ": " + std::strerror(errno));
    if (::fsync(fd_.get()) != 0 || ::fsync(ifd_.get()) != 0) return fail("cannot flush " + path_ + ": " + std::strerror(errno));
    // Both files are flushed: what a failing close could lose is on disk.
    fd_.reset();
    ifd_.reset();
    // From here on abort must not cut the files back.
    armed_ = false;
    if (unread_ > 0) {
        // The messages are in; a header that cannot be updated only
        // leaves its unread count short, which is said.
        folder_header h;
        bool ok = read_header(path_, h);
        // A count at the limit is saturated and no longer exact, so it is left as it is.
        if (ok && h.unread != header_count_limit) {
            h.unread = saturated_count(h.unread + unread_);
            ok = write_header(path_, h);
        }
        if (!ok) current_host().unshown_failure("write the counts into the header of", path_, errno);
    }
    return true;
}

// Can be called in any state and repeatedly: closed or unarmed files are not truncated. error_ is
// left alone, so the reason set by fail survives.
void folder_appender::abort() {
    piecewise_ = false;
    drop_piece_file();
    if (fd_ && armed_ && ::ftruncate(fd_.get(), static_cast<off_t>(start_)) == 0) ::fsync(fd_.get());
    if (ifd_ && armed_ && ::ftruncate(ifd_.get(), static_cast<off_t>(index_start_)) == 0) ::fsync(ifd_.get());
    fd_.reset();
    ifd_.reset();
    armed_ = false;
    data_.clear();
    records_.clear();
}

}  // namespace dm
