#include "inet/new_mail_landing.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "inet/pop3_client.h"
#include "platform/fs.h"
#include "platform/safe_file.h"

namespace dm {

namespace {

// A batch also lands once it holds this much.
constexpr std::uint64_t batch_bytes = 16u << 20;
// The names of a batch are put in place and remembered this many at a time.
constexpr std::size_t names_per_step = pop3_refetch_at_most;

// "P%04X%d.CNM": a random stem for each message, the attempt number after
// it. Called on the thread that publishes, one batch at a time.
std::function<std::string(int)> new_mail_names(const std::string& dir) {
    return [dir, stem = 0, random = std::mt19937(std::random_device{}())](int attempt) mutable {
        if (attempt == 0) stem = std::uniform_int_distribution<int>(0, 31999)(random);
        char name[32];
        std::snprintf(name, sizeof name, "P%04X%d.CNM", stem, attempt);
        return path_join(dir, name);
    };
}

}  // namespace

new_mail_landing::new_mail_landing(std::string dir, std::string memory_path, std::size_t batch_messages)
    : dir_(std::move(dir)), memory_path_(std::move(memory_path)), batch_messages_(batch_messages), filling_(fresh()) {}

new_mail_landing::~new_mail_landing() {
    if (flight_.valid()) flight_.wait();
}

new_mail_landing::batch new_mail_landing::fresh() const {
    batch b;
    b.files = std::make_unique<new_file_batch>(dir_);
    return b;
}

bool new_mail_landing::add(std::string_view message, std::size_t tag, const std::string& id) {
    if (!filling_.files->add(message)) {
        reason_ = "The new-mail file cannot be written in " + dir_ + ": " + std::strerror(errno);
        return false;
    }
    filling_.tags.push_back(tag);
    if (!id.empty()) filling_.memory_lines += id + "\r\n";
    filling_.line_ends.push_back(filling_.memory_lines.size());
    return true;
}

void new_mail_landing::start() {
    if (!memory_path_.empty() && !memory_) memory_ = open_fd(memory_path_, O_WRONLY | O_APPEND | O_CREAT, 0600);
    flying_ = std::move(filling_);
    filling_ = fresh();
    batch* b = &flying_;
    int memory = memory_.get();
    bool use_memory = !memory_path_.empty();
    flight_ = std::async(std::launch::async, [b, memory, use_memory, names = new_mail_names(dir_)] {
        outcome o;
        const std::size_t n = b->tags.size();
        if (b->files->make_durable()) {
            // The names go in steps, each remembered at once, so that a run
            // killed meanwhile fetches again at most one step's messages.
            // The files are on disk and in place before their lines are
            // written, so a line lost with the power costs a second copy,
            // never a message; the lines need no flush of their own.
            while (o.placed < n && o.remembered) {
                std::size_t before = o.placed;
                o.placed = b->files->place(std::min(n, before + names_per_step), names, 10);
                std::size_t from = before ? b->line_ends[before - 1] : 0;
                std::size_t to = o.placed ? b->line_ends[o.placed - 1] : 0;
                if (use_memory && to > from)
                    o.remembered = memory >= 0 && write_all(memory, b->memory_lines.data() + from, to - from);
                if (o.placed < std::min(n, before + names_per_step)) break;
            }
        }
        o.error = b->files->error();
        return o;
    });
}

bool new_mail_landing::collect(std::vector<std::size_t>& landed) {
    outcome o = flight_.get();
    if (!o.remembered) {
        // In place but not remembered: kept on the server, fetched again.
        reason_ = "The seen-message memory " + memory_path_ + " cannot be written";
    } else {
        landed.insert(landed.end(), flying_.tags.begin(), flying_.tags.begin() + static_cast<std::ptrdiff_t>(o.placed));
        if (o.placed < flying_.tags.size())
            reason_ = "The new-mail files cannot be written in " + dir_ + ": " + std::strerror(o.error);
    }
    bool all = o.remembered && o.placed == flying_.tags.size();
    flying_ = batch();
    return all;
}

bool new_mail_landing::settle(bool finish, std::vector<std::size_t>& landed) {
    for (;;) {
        if (flight_.valid()) {
            bool full = filling_.files->size() >= batch_messages_ || filling_.files->bytes() >= batch_bytes;
            bool ready = flight_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            if (!ready && !full && !finish) return true;
            if (!collect(landed)) return false;
        }
        if (filling_.files->size() == 0) return true;
        start();
        if (!finish) return true;
    }
}

}  // namespace dm
