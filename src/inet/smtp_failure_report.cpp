/*
 * Collects refusal lines for one message and writes them as a mail file into the new-mail
 * directory. add_line and add_item gather text in lines_, and write frames it with a heading and
 * the message itself, so the gathering must come first. With nothing gathered, write succeeds and
 * makes no file. A successful write empties lines_, while a failed one keeps it.
 */
#include "inet/smtp_failure_report.h"

#include <cerrno>

#include "compose/message_writer.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/safe_file.h"
#include "startup/resource_file.h"

namespace dm {

namespace {

// The report's texts from the resource file; the fallbacks keep a report
// that must be written from going missing with the file.
std::string report_text(int item) {
    if (auto t = resources().read_text(item)) return *t;
    switch (item) {
        case 217: return "From: Mail delivery <postmaster>\nSubject: Mail delivery failure\nDate: %s\n\nThe SMTP server did not deliver your message:\n";
        case 218: return "\nThe message follows:\n";
        case 219: return "   A queue file had no envelope line and was removed.";
        case 220: return "   A queue file ended before its message and was removed.";
        case 221: return "   The connection to the SMTP server failed during the transaction.";
    }
    return {};
}


// Text-mode lines: every line feed becomes CR LF.
void put_text(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Carriage returns are dropped, so text that already has CR LF ends does not get a second
        // CR.
        if (c == '\r') continue;
        if (c == '\n') out += "\r\n";
        else out += c;
    }
    if (!text.empty() && text.back() != '\n') out += "\r\n";
}

}  // namespace

void smtp_failure_report::add_line(std::string_view line) {
    lines_ += line;
    // Even an empty line adds a line feed, which is enough to have the report written.
    if (line.empty() || line.back() != '\n') lines_ += '\n';
}

void smtp_failure_report::add_item(int item) { add_line(report_text(item)); }

bool smtp_failure_report::write(const std::string& newmail_dir, std::string_view message) {
    if (lines_.empty()) return true;
    std::string out;
    put_text(out, format_message(report_text(217), date_text(now_date()), {}));
    put_text(out, lines_);
    put_text(out, report_text(218));
    out += message;
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string path = path_join(newmail_dir, unique_name() + ".CNM");
        if (write_new_file(path, out, 0600)) {
            lines_.clear();
            return true;
        }
        // Only a name already taken is worth another unique_name; other errors end the attempts at
        // once.
        if (errno != EEXIST) return false;
    }
    return false;
}

}  // namespace dm
