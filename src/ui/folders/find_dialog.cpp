#include "ui/folders/find_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <bitset>
#include <vector>

#include "mime/oem.h"
#include "store/message_stream.h"
#include "ui/kit/ansi_text.h"
#include "ui_FFIND.h"

namespace dm::ui {
namespace {

struct token {
    enum kind_t { any_run, one, set, literal } kind = literal;
    std::bitset<256> members;  // for set
    unsigned char c = 0;       // for literal, upper-cased
    bool repeat = false;       // followed by "+"
};

// Parses a pattern; false for a "+" with nothing before it.
bool parse_pattern(std::string_view p, std::vector<token>& out) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (c == '+') {
            if (out.empty() || out.back().kind == token::any_run || out.back().repeat) return false;
            out.back().repeat = true;
            continue;
        }
        token t;
        if (c == '*') {
            t.kind = token::any_run;
        } else if (c == '?') {
            t.kind = token::one;
        } else if (c == '[') {
            t.kind = token::set;
            std::size_t j = i + 1;
            bool invert = j < p.size() && p[j] == '^';
            if (invert) ++j;
            int last = -1;
            for (; j < p.size() && p[j] != ']'; ++j) {
                unsigned char m = static_cast<unsigned char>(p[j]);
                if (m == '-' && last >= 0 && j + 1 < p.size() && p[j + 1] != ']') {
                    unsigned char to = static_cast<unsigned char>(p[++j]);
                    for (int k = last + 1; k <= to; ++k) t.members.flip(static_cast<std::size_t>(k));
                    last = -1;
                    continue;
                }
                t.members.flip(m);
                last = m;
            }
            if (invert) {
                t.members.flip();
                t.members.reset('^');
            }
            i = j;  // at the "]" (or the end)
        } else {
            t.c = oem_upper(c);
        }
        out.push_back(t);
    }
    return true;
}

bool matches_one(const token& t, unsigned char c) {
    switch (t.kind) {
        case token::one: return true;
        case token::set: return t.members.test(c);
        case token::literal: return oem_upper(c) == t.c;
        case token::any_run: return true;
    }
    return false;
}

std::string strip_line_end(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

}  // namespace

FindDialog::FindDialog(const find_request& last, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::FFIND>()) {
    ui_->setupUi(this);
    QLineEdit* text = ui_->id_101;
    text->setMaxLength(static_cast<int>(find_text_capacity));
    text->setText(from_ansi(last.text));
    text->selectAll();
    ui_->id_102->setChecked(last.headers_only);
    ui_->id_103->setChecked(last.mark_all);
    connect(ui_->id_1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->id_2, &QPushButton::clicked, this, &QDialog::reject);
}

FindDialog::~FindDialog() = default;

find_request FindDialog::request() const {
    find_request r;
    r.text = to_ansi(ui_->id_101->text()).substr(0, find_text_capacity);
    r.headers_only = ui_->id_102->isChecked();
    r.mark_all = ui_->id_103->isChecked();
    return r;
}

std::optional<find_request> ask_find(const find_request& last, QWidget* parent) {
    FindDialog d(last, parent);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    find_request r = d.request();
    if (r.text.empty()) return std::nullopt;
    return r;
}

std::string prepare_find_text(std::string_view ansi_text) {
    std::string t(ansi_text.substr(0, find_text_capacity));
    ansi_to_oem(t);
    oem_strupr(t);
    return t;
}

bool is_wildcard_text(std::string_view prepared) { return prepared.find_first_of("*?") != std::string_view::npos; }

bool wildcard_match(std::string_view pattern, std::string_view line) {
    std::vector<token> tokens;
    if (!parse_pattern(pattern, tokens)) return false;
    const std::size_t n = tokens.size(), m = line.size();
    // can[i][j]: tokens from i match the line from j (computed backwards).
    std::vector<std::vector<char>> can(n + 1, std::vector<char>(m + 1, 0));
    can[n][m] = 1;
    for (std::size_t i = n; i-- > 0;) {
        const token& t = tokens[i];
        for (std::size_t j = m + 1; j-- > 0;) {
            bool ok = false;
            if (t.kind == token::any_run) {
                ok = can[i + 1][j] || (j < m && can[i][j + 1]);
            } else if (j < m && matches_one(t, static_cast<unsigned char>(line[j]))) {
                ok = can[i + 1][j + 1];
                // With "+", more of the same may follow.
                if (!ok && t.repeat) {
                    for (std::size_t k = j + 1; k < m && matches_one(t, static_cast<unsigned char>(line[k])); ++k)
                        if (can[i + 1][k + 1]) {
                            ok = true;
                            break;
                        }
                }
            }
            can[i][j] = ok;
        }
    }
    return can[0][0] != 0;
}

bool find_line_matches(std::string_view prepared, std::string_view line) {
    std::string upper(line);
    oem_strupr(upper);
    if (is_wildcard_text(prepared)) return wildcard_match(prepared, upper);
    return upper.find(prepared) != std::string::npos;
}

bool message_matches(const message_summary& s, int folder, std::string_view prepared, bool headers_only) {
    int stream = open_message(s, folder, true);
    if (stream == 0) return false;
    bool found = false;
    std::string line;
    const std::size_t size = headers_only ? find_header_line : 512;
    while (!found && read_line(stream, line, size)) {
        std::string text = strip_line_end(line);
        if (headers_only && text.empty()) break;
        found = find_line_matches(prepared, text);
    }
    close_message(stream);
    return found;
}

}  // namespace dm::ui
