/*
 * Replaces "~" codes in a template with values from a template_values record, in a single pass
 * from left to right. Inserted values are not scanned again, so a "~" inside a user name or
 * subject stays plain text. user_template_values copies the current user's details into a record
 * and leaves the message fields at their defaults; a caller expanding for a message fills those in
 * before calling expand_template.
 */
#include "startup/template.h"

#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/fs.h"
#include "startup/identity.h"

namespace dm {

template_values user_template_values() {
    template_values v;
    v.user_name = identity().user_name;
    v.program_dir = program().program_dir;
    v.home_dir = identity().home_dir;
    v.newmail_dir = identity().newmail_dir;
    v.personal_name = identity().full_name;
    return v;
}

std::string quote_template_text(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // The backslash itself is escaped too, so one already in the text can't be mistaken for
        // the start of an escape.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string expand_template(std::string_view t, const template_values& v) {
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        // A "~" as the last character has no code after it and is copied as it stands.
        if (t[i] != '~' || i + 1 >= t.size()) {
            out += t[i];
            continue;
        }
        char code = t[++i];
        if (code >= 'a' && code <= 'z') code = static_cast<char>(code - 'a' + 'A');
        switch (code) {
            case '%': {
                // Without a closing "%" the rest of the template is dropped, and what was expanded
                // so far is returned.
                auto end = t.find('%', i + 1);
                if (end == std::string_view::npos) {
                    i = t.size();
                    break;
                }
                // In "~%home%/mail" i is 1 and end is 6, so four characters are taken and HOME is
                // looked up. Setting i to end resumes at the slash.
                std::string name = ascii_upper(t.substr(i + 1, end - i - 1));
                if (const char* val = std::getenv(name.c_str())) out += val;
                i = end;
                break;
            }
            // The cut counts bytes: "christopher" gives "christop", and a shorter name is used
            // whole.
            case '8': case 'U': out += v.user_name.substr(0, 8); break;
            case 'N': out += v.user_name; break;
            case 'A': out += v.program_dir; break;
            case 'H': out += v.home_dir; break;
            case 'W': out += v.newmail_dir; break;
            case 'B': {
                char buf[24];
                std::snprintf(buf, sizeof buf, "%lX", v.identity_number);
                out += buf;
                break;
            }
            case 'D': {
                // The generator is seeded once per process and advances with each ~D. Two ~D in
                // one template are separate draws, so a caller that needs the same name twice must
                // keep the expanded text.
                static std::mt19937 rng{std::random_device{}()};
                char buf[8];
                std::snprintf(buf, sizeof buf, "%04X",
                              std::uniform_int_distribution<unsigned>(0, 65534)(rng));
                out += buf;
                break;
            }
            case 'P': out += v.personal_name; break;
            case 'F': out += quote_template_text(v.sender); break;
            case 'R': out += v.reply_address; break;
            case 'S': out += quote_template_text(v.subject); break;
            case 'T': out += v.recipient; break;
            case 'Q': out += v.bcc ? 'Y' : 'N'; break;
            case 'C': out += v.message_file; break;
            case 'X': out += std::string(file_name_part(v.message_file)); break;
            case 'Y': out += quote_template_text(v.date_text); break;
            case '~': out += '~'; break;
            default:
                // 8 has its own case above, so "~1" comes out unchanged for a digit such as 1.
                if (code >= '0' && code <= '9') {
                    out += '~';
                    out += code;
                }
                break;  // any other code is dropped
        }
    }
    return out;
}

}  // namespace dm
