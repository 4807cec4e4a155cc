// Finding messages in a folder window: the dialog FFIND (a search text of
// at most 19 characters, "Search message headers only", "Mark all
// matching messages") and the matching itself.
//
// The search text is upper-cased and converted to the OEM set. When it
// holds "*" or "?" each line of a message must match it whole as a
// wildcard expression; otherwise it is looked for inside each upper-cased
// line. Wildcard expressions: "*" any run (also empty), "?" one
// character, "[...]" one character of a set (ranges "a-z", "^" first
// inverts, a character listed twice drops out again), "+" after a
// character or set any further repetitions of it; other characters match
// themselves after upper-casing both sides. Set membership tests the
// line's character as it stands.
#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "parse/message_summary.h"

namespace Ui {
class FFIND;
}

namespace dm::ui {

constexpr std::size_t find_text_capacity = 19;
constexpr std::size_t find_header_line = 180;  // header lines read: at most 179 characters

struct find_request {
    std::string text;  // ANSI, as typed
    bool headers_only = false;
    bool mark_all = false;
};

class FindDialog : public QDialog {
public:
    FindDialog(const find_request& last, QWidget* parent = nullptr);
    ~FindDialog() override;
    find_request request() const;

private:
    std::unique_ptr<Ui::FFIND> ui_;
};

// Runs FFIND; nullopt for Cancel or an empty text.
std::optional<find_request> ask_find(const find_request& last, QWidget* parent = nullptr);

// The search text as it is compared: upper-cased, OEM.
std::string prepare_find_text(std::string_view ansi_text);
bool is_wildcard_text(std::string_view prepared);

// Whether the whole line matches the wildcard expression.
bool wildcard_match(std::string_view pattern, std::string_view line);
// One line against a prepared search text: wildcard or substring.
bool find_line_matches(std::string_view prepared, std::string_view line);

// Reads the message (decrypted when possible; with headers_only up to the
// first empty line) and answers whether a line matches.
bool message_matches(const message_summary& s, int folder, std::string_view prepared, bool headers_only);

}  // namespace dm::ui
