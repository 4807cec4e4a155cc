/*
 * Builds the outgoing records that pass a stored message on, with the original quoted, attached as
 * a file or resent. The two fill functions hand an unsent record to their caller, while
 * forward_now sends its own and cleans up after itself. Attachment data held in the original's
 * text is decoded into temporary files, and the attached copy is one too. These files outlive the
 * function that makes them, so remove_forward_copy has to be called once a filled record is sent
 * or dropped.
 */
#include "compose/forward.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "compose/header_text.h"
#include "compose/quote.h"
#include "compose/send.h"
#include "display/attachment_extract.h"
#include "display/attachment_gather.h"
#include "mime/mime_body.h"
#include "mime/oem.h"
#include "parse/text_source.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "store/message_stream.h"

namespace dm {

namespace {

constexpr int str_separator = 2;
constexpr int str_forwarded_message = 11;
constexpr int str_forward_subject = 28;
constexpr std::string_view forward_copy_name = "FORWARD.EML";
constexpr std::size_t forward_subject_max = 56;

std::string original_subject(const forward_source& src) { return std::string(src.summary.subject.view()); }

// The directory from the settings wins; without one, the directory used for decoded MIME parts
// serves.
std::string forward_temp_directory() {
    std::string dir = settings_temp_directory(settings());
    return dir.empty() ? mime_temp_directory() : dir;
}

}  // namespace

std::string forward_subject(std::string_view original) {
    std::string format = string_table_text(str_forward_subject).value_or("(Fwd) %.56s");
    // The format cuts the subject itself; it is applied to the whole text.
    std::string s = format_message(format, header_text(original.substr(0, forward_subject_max)), {});
    return s;
}

std::string forwarded_text(const forward_source& src) {
    // The original goes in without quote marks but with its header lines, since the receiver has
    // no other sight of them.
    quote_options q;
    q.comment_out = false;
    q.omit_headers = false;
    return string_table_text(str_forwarded_message).value_or("Forwarded message:") + "\n" +
           quote_message(src.message, src.summary, q);
}

std::shared_ptr<attachment_list> original_attachments(const forward_source& src) {
    // The summary's flags settle the common case without reading the message. No attachments is
    // answered as nullptr, here and at the end, not as an empty list.
    if (!(src.summary.flags & (flag_attachment_files | flag_uuencoded | flag_binhex))) return nullptr;
    text_source in(src.message);
    // The folder number decides which directory is handed over for finding delivered files.
    gather_place where{src.folder == new_mail_directory ? identity().newmail_dir : identity().home_dir};
    auto list = std::make_shared<attachment_list>();
    const std::string dir = forward_temp_directory();
    for (const auto& a : gather_attachments(in, where)) {
        attachment_entry e;
        e.send_name = a.name;
        e.type_text = a.type_text;
        e.platform = a.system == attach_system_mac ? 1 : 0;
        if (a.marks & (attach_in_body | attach_uuencoded | attach_binhex)) {
            // Data held in the original's text travels as a file of its
            // own, decoded into the private temporary directory (and
            // encoded again the way this message sends attachments).
            std::string temp = path_join(dir, "dmattXXXXXX");
            // mkstemp creates the file and writes the final name over the X's in temp, so temp
            // holds the real path from here on.
            unique_fd fd(::mkstemp(temp.data()));
            if (!fd) {
                current_host().error(error_forward_copy, std::strerror(errno));
                continue;
            }
            // Only the name was wanted: the decoder is given the path, so the descriptor is closed
            // before it runs.
            fd.reset();
            if (!attachment_extract(a, src.summary, src.folder, temp)) {  // reports why
                // A failed decoding takes its file away and leaves out this attachment alone; the
                // loop goes on with the rest.
                remove_temporary(temp);
                continue;
            }
            e.path = temp;
            // attachment_in_text is the mark by which remove_forward_copy later finds the file.
            // Data that is not BinHex is entered as uuencoded.
            e.flags = attachment_in_text | ((a.marks & attach_binhex) ? attachment_binhex : attachment_uuencoded);
            e.offset = static_cast<std::uint32_t>(a.data_position);
            // BinHex data names its file in its own header.
            if (e.send_name.empty()) e.send_name = proposed_file_name(a, src.summary, src.folder);
            if (e.send_name.empty()) e.send_name = "UNTITLED";
        } else if (a.marks & attach_delivered_file) {
            e.path = a.path;
            // The entry names the delivered file itself; no copy is made.
            e.flags = attachment_stored_copy;
        } else {
            continue;
        }
        list->append(std::move(e));
    }
    return list->empty() ? nullptr : list;
}

std::unique_ptr<outgoing_record> fill_forward(const forward_source& src, std::string_view address,
                                              bool with_attachments) {
    auto r = new_record(true);
    r->to = address;
    r->subject = forward_subject(original_subject(src));
    r->has_body = true;
    // For the data reader the body stays empty, though has_body is set all the same.
    if (!src.from_data_reader) {
        quote_options q;
        q.comment_out = false;
        q.omit_headers = false;
        r->body = "\n" + string_table_text(str_separator).value_or("------- Forwarded Message Follows -------") +
                  "\n" + quote_message(src.message, src.summary, q);
    }
    if (with_attachments) r->attachments = original_attachments(src);
    return r;
}

std::unique_ptr<outgoing_record> fill_forward_attached(const forward_source& src, std::string_view address) {
    auto r = new_record(true);
    r->to = address;
    r->subject = forward_subject(original_subject(src));
    r->has_body = true;
    std::string dir = forward_temp_directory();
    std::string temp = path_join(dir, "dmfwdXXXXXX");
    unique_fd fd(::mkstemp(temp.data()));
    // Each step runs only if the one before succeeded. The fsync brings out write errors that
    // would otherwise show up after the record was handed over.
    bool ok = fd && write_all(fd.get(), src.message.data(), src.message.size()) && ::fsync(fd.get()) == 0;
    // Saved at once, because closing and removing the file may overwrite errno before it is
    // reported.
    int e = errno;
    // Noted before the reset, after which the descriptor no longer tells whether a file was
    // created and has to be removed.
    const bool made = fd.ok();
    fd.reset();
    if (!ok) {
        if (made) remove_temporary(temp);
        current_host().error(error_forward_copy, std::strerror(e));
        return nullptr;
    }
    attachment_entry a;
    a.path = temp;
    // The receiver sees this fixed name, not the random one on disk. It is also how
    // remove_forward_copy recognises the copy.
    a.send_name = forward_copy_name;
    r->attachments = std::make_shared<attachment_list>();
    r->attachments->append(std::move(a));
    return r;
}

void remove_forward_copy(const outgoing_record& record) {
    if (!record.attachments) return;
    record.attachments->for_each([](const attachment_entry& a) {
        if (a.send_name == forward_copy_name || (a.flags & attachment_in_text)) remove_temporary(a.path);
    });
}

bool forward_now(const forward_source& src, std::string_view address, bool with_attachments) {
    // Unlike the editor's records, this one starts without the settings' defaults.
    auto r = new_record(false);
    r->to = address;
    r->subject = forward_subject(original_subject(src));
    r->has_body = true;
    r->body = forwarded_text(src);
    // The writer resends the original unchanged where it can; otherwise
    // the body above carries it.
    r->kind |= kind_forwards_stored;
    // src.message is only a view, so the record gets a copy that it owns and can share.
    r->stored_message = std::make_shared<const std::string>(src.message);
    r->stored_status = src.summary.flags;
    if (with_attachments) r->attachments = original_attachments(src);
    const bool sent = send_message(*r).all_sent();
    // Done after sending, whatever the outcome: until then the attachment entries still point at
    // these files.
    remove_forward_copy(*r);
    return sent;
}

}  // namespace dm
