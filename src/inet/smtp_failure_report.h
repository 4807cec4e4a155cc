// The failure report of the SMTP run: a new-mail file that tells the user
// which recipients or messages the server refused, with a copy of the
// message. It is written whole, flushed and linked into the new-mail
// directory before the queue file it reports on may go.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>
#include <string_view>

namespace dm {

class smtp_failure_report {
public:
    // A problem line (a refusal "   550 ...", or one of the run's own texts).
    void add_line(std::string_view line);
    // One of the run's texts: 219 no envelope line, 220 the file ends inside
    // its envelope, 221 the connection failed during the transaction.
    void add_item(int item);
    bool empty() const { return lines_.empty(); }
    // Writes the report with the copy of message into newmail_dir; true when
    // there was nothing to write or it is safely there.
    bool write(const std::string& newmail_dir, std::string_view message);

private:
    std::string lines_;
};

}  // namespace dm
