// The rebuild of a folder's index from its message file.
//
// The message file is read a batch of bytes at a time, in three stages
// that overlap: a reading thread reads batches ahead and finds their
// messages; a work crew summarises the messages of one batch into its
// index records; meanwhile the calling thread writes the records of the
// batch before. Only the calling thread reports, names the messages
// (unique_name reads the clock and a shared generator) and lets the
// user's events run, and it does so while the crew is idle; the reader and
// the crew touch only their batches, their own reads of the message file
// and each message's own result and record.
#include "store/folder_check.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "parse/summarise.h"
#include "parse/text_source.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/operations.h"
#include "platform/safe_file.h"
#include "platform/work_crew.h"
#include "store/block_io.h"
#include "store/file_io.h"
#include "store/folder_file.h"
#include "store/folder_table.h"
#include "store/store_messages.h"
#include "store/stored_summary.h"
#include "store/summary.h"
#include "store/texts.h"

namespace dm {
namespace {

// Below this size one thread is quicker than starting others.
constexpr std::int64_t parallel_from = 1 << 20;
constexpr unsigned most_threads = 4;

unsigned threads_for(std::int64_t file_size, unsigned asked) {
    if (!summaries_thread_safe()) return 1;
    if (asked > 0) return asked;
    if (file_size < parallel_from) return 1;
    return std::clamp(std::thread::hardware_concurrency(), 1u, most_threads);
}

// One message of a batch: where it lies, and its bytes before its end byte
// when the batch holds them all.
struct found_message {
    std::uint64_t offset = 0;
    std::uint64_t end = 0;  // just after its end byte (the file's end when cut)
    std::string_view bytes;
    bool in_memory = false;
    bool cut = false;  // no end byte: the file ends inside it
};

// What the crew makes of a message beside its record.
struct summarised {
    summary_notes notes;
    bool bad = false;  // no sender, or cut short
};

struct batch {
    std::vector<char> bytes;
    std::vector<found_message> messages;
    std::vector<summarised> results;
    std::vector<std::string> names;  // the messages' file names
    std::string records;             // their index records, in order
    std::uint32_t first_index = 0;   // the index position of its first message
    std::uint64_t next = 0;   // where the next batch begins
    bool at_end = false;      // nothing was left to read
    bool too_far = false;     // a message begins past what the index can address
};

// Reads the batch from pos and finds its messages: 0x00 bytes between
// messages are skipped, a lone end byte is no message. A message that
// begins the batch and does not end in it (larger than a batch, or the
// cut last one) is found to its end through `scan`. Answers false on a
// read error.
bool fill(batch& b, int fd, std::uint64_t pos, block_reader& scan) {
    b.messages.clear();
    b.at_end = b.too_far = false;
    const long n = pread_some(fd, b.bytes.data(), b.bytes.size(), pos);
    if (n < 0) return false;
    if (n == 0) {
        b.at_end = true;
        b.next = pos;
        return true;
    }
    const char* d = b.bytes.data();
    const std::size_t length = static_cast<std::size_t>(n);
    std::size_t at = 0;
    for (;;) {
        while (at < length && d[at] == 0) ++at;
        const std::uint64_t start = pos + at;
        b.next = start;
        if (at == length) return true;
        if (start > std::numeric_limits<std::uint32_t>::max()) {
            b.too_far = true;
            return true;
        }
        if (const void* hit = std::memchr(d + at, message_end_byte, length - at)) {
            const std::size_t e = static_cast<std::size_t>(static_cast<const char*>(hit) - d);
            if (e > at) b.messages.push_back({start, pos + e + 1, std::string_view(d + at, e - at), true, false});
            at = e + 1;
            continue;
        }
        if (at > 0) return true;  // the next batch begins with it
        const std::uint64_t end = scan.after_end_byte(start);
        const int last = end > start ? scan.at(end - 1) : -1;
        if (scan.error() || last == -2) return false;
        b.next = end;
        if (end - start > 1) {
            const bool cut = last != message_end_byte;
            const std::uint64_t stop = cut ? end : end - 1;
            const bool whole = stop - start <= length;
            b.messages.push_back({start, end, whole ? std::string_view(d, static_cast<std::size_t>(stop - start)) : std::string_view(),
                                  whole, cut});
        }
        return true;
    }
}

// Fills batches in file order on a thread of its own, a few ahead of
// their use; a batch given back is filled again with what follows.
class batch_reader {
public:
    batch_reader(int fd, std::size_t batch_bytes) : fd_(fd), scan_(fd), slots_(4) {
        for (auto& b : slots_) {
            b.bytes.resize(std::max<std::size_t>(batch_bytes, 1));
            free_.push_back(&b);
        }
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    ~batch_reader() {
        thread_.request_stop();
        thread_.join();
    }
    batch_reader(const batch_reader&) = delete;
    batch_reader& operator=(const batch_reader&) = delete;

    // The next batch (waiting for it), or nullptr after the last one. An
    // exception that stopped the reading is thrown here.
    batch* next() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !filled_.empty() || done_; });
        if (filled_.empty() && failure_) std::rethrow_exception(failure_);
        if (filled_.empty()) return nullptr;
        batch* b = filled_.front();
        filled_.pop_front();
        return b;
    }
    void give_back(batch* b) {
        {
            std::lock_guard lock(mutex_);
            free_.push_back(b);
        }
        changed_.notify_all();
    }
    // True when reading stopped at a read error.
    bool failed() {
        std::lock_guard lock(mutex_);
        return failed_;
    }

private:
    void run(std::stop_token stop) {
        std::uint64_t pos = folder_header_size;
        for (;;) {
            batch* b;
            {
                std::unique_lock lock(mutex_);
                if (!changed_.wait(lock, stop, [&] { return !free_.empty(); })) return;
                b = free_.front();
                free_.pop_front();
            }
            bool ok = false;
            try {
                ok = fill(*b, fd_, pos, scan_);
            } catch (...) {
                std::lock_guard lock(mutex_);
                failure_ = std::current_exception();
            }
            const bool last = !ok || b->at_end || b->too_far;
            {
                std::lock_guard lock(mutex_);
                if (ok) filled_.push_back(b);
                failed_ = !ok && !failure_;
                done_ = last;
            }
            changed_.notify_all();
            if (last) return;
            pos = b->next;
        }
    }

    int fd_;
    block_reader scan_;
    std::vector<batch> slots_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<batch*> free_, filled_;
    bool done_ = false, failed_ = false;
    std::exception_ptr failure_;
    std::jthread thread_;
};

template <std::size_t N>
void strip_line_ends(fixed_text<N>& field) {
    std::size_t n = field.view().size();
    while (n > 0 && (field.bytes[n - 1] == '\n' || field.bytes[n - 1] == '\r')) field.bytes[--n] = 0;
}

// Message i of the batch into its record, on the crew.
void summarise_found(batch& b, std::size_t i, int fd, const summarise_options& options, const std::string& bad_name) {
    const found_message& m = b.messages[i];
    summarised& r = b.results[i];
    // The bytes before the end byte hold no other: the summary need not
    // look for one again.
    text_source text = m.in_memory ? text_source::without_end_byte(m.bytes) : text_source(fd, m.offset);
    r.notes.clear();
    message_summary s;
    const bool has_sender = summarise(text, s, options, r.notes);
    // Kept under the bad-message name: a message left out of the index
    // would be dropped by the next compression. The last message of a file
    // that an interrupted write cut short has no end byte: it is no whole
    // message, however good its header looks.
    r.bad = !has_sender || m.cut;
    if (r.bad) s.sender.assign(bad_name);
    s.flags = (s.flags | flag_read) & ~(flag_urgent | flag_deleted);
    strip_line_ends(s.sender);
    strip_line_ends(s.subject);
    strip_line_ends(s.date_text);
    s.file_name.assign(b.names[i]);
    s.offset = static_cast<std::uint32_t>(m.offset);
    s.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(m.end - m.offset, 0xFFFFFFFFu));
    s.index = static_cast<std::uint16_t>(b.first_index + i);
    auto* out = reinterpret_cast<std::uint8_t*>(b.records.data()) + i * summary_size;
    encode(s, std::span<std::uint8_t, summary_size>(out, summary_size));
}

}  // namespace

bool rebuild_index(std::string_view path) { return rebuild_index(path, rebuild_tuning{}); }

bool rebuild_index(std::string_view path, const rebuild_tuning& tuning) {
    std::string dmm = to_slashes(path);
    if (folder_busy(dmm)) return false;
    finish_interrupted_compress(dmm);
    remove_stale_temp_files(dmm);
    long_operation op(dmm, operation_kind::rebuild_index);
    std::string dmi = index_path_of(dmm);
    unique_fd fd = open_fd(dmm, O_RDWR);
    folder_header header;
    std::array<std::uint8_t, folder_header_size> raw{};
    if (!fd.ok() || !pread_exact(fd.get(), raw.data(), raw.size(), 0) || !decode(raw, header)) {
        current_host().error(msg_rebuild_unreadable, dmm);
        return false;
    }
    atomic_file index;
    if (!index.open(dmi, file_mode(dmi, 0600))) {
        current_host().error(msg_rebuild_index_create, dmi);
        return false;
    }
    buffered_writer out(index.fd());
    const std::int64_t file_size = fd_size(fd.get());
    const std::string bad = string_text(str_bad_message);
    const summarise_options options = stored_summary_options();
    work_crew crew(threads_for(file_size, tuning.threads));

    batch_reader reader(fd.get(), tuning.batch_bytes);
    batch* written = nullptr;  // the batch whose records are written next
    bool write_ok = true;      // a failed write is reported when the index is flushed
    std::uint32_t count = 0;
    while (batch* next = reader.next()) {
        batch& b = *next;
        const std::size_t n = b.messages.size();
        b.results.resize(n);
        b.names.resize(n);
        for (auto& name : b.names) name = unique_name() + ".CNR";
        b.records.resize(n * summary_size);
        b.first_index = count;
        count += static_cast<std::uint32_t>(n);
        crew.start(n, [&b, &fd, &options, &bad](std::size_t i) { summarise_found(b, i, fd.get(), options, bad); });
        if (written) {
            write_ok = out.put(written->records);
            reader.give_back(std::exchange(written, nullptr));
        }
        crew.finish();

        // The crew is idle: the user is told about the batch's messages in
        // their order, and may stop the rebuild.
        for (std::size_t i = 0; i < n; ++i) {
            report(b.results[i].notes);
            if (b.results[i].bad)
                current_host().warning(msg_bad_message, std::to_string(b.messages[i].offset),
                                       bad_message_reason_text(b.messages[i].cut ? reason_cut_short : reason_no_sender));
        }
        current_host().progress(static_cast<long>(b.next >> 10), static_cast<long>(file_size >> 10));
        if (!op.keep_going()) {
            // Stopped by the user: the old index stays as it was.
            index.abort();
            current_host().progress(0, 0);
            return false;
        }
        if (b.too_far) {
            // Beyond what the index's 32-bit offsets can address: an index
            // that left these messages out would let compression drop them.
            index.abort();
            current_host().progress(0, 0);
            current_host().error(msg_rebuild_unreadable, dmm);
            return false;
        }
        written = next;
        if (!write_ok) break;
    }
    if (written && write_ok) write_ok = out.put(written->records);
    current_host().progress(0, 0);
    if (reader.failed()) {
        current_host().error(msg_rebuild_unreadable, dmm);
        return false;
    }
    if (!write_ok || !out.flush() || !index.commit()) {
        current_host().error(msg_rebuild_index_create, dmi);
        return false;
    }
    header.unread = 0;
    header.deleted_count = 0;
    header.deleted_bytes = 0;
    fd.reset();  // only read from: its close loses nothing
    if (!write_header(dmm, header))
        current_host().unshown_failure("write the counts into the header of", dmm, errno);
    current_host().notify(host_notice::list_must_reload, dmm);
    current_host().warning(msg_rebuild_done, dmm);
    return true;
}

}  // namespace dm
