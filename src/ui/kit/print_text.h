// Printing plain text: the program's one print path. The lines of a text
// are laid out from the top margin down in the printer font (settings
// field 48), at the left margin (settings fields 50 and 51, in mm), page
// after page, in units of 0.1 mm; each line goes through a line output
// routine, by default drawn with its tabs expanded. A line is cut to 149
// characters, and a Ctrl-Z ends the text. While the job runs the box
// PRINTING ("Printing - please wait...") offers Cancel, which stops before
// the next page.
//
// A printer that cannot be opened or a page the printer refuses ends the
// job with error 21, unless the user cancelled.
#pragma once

#include <QString>
#include <functional>
#include <string>

class QPainter;
class QPrinter;
class QWidget;

namespace dm::ui {

constexpr int msg_printing_failed = 21;
// The longest line printed; the rest of a longer one is left out.
constexpr int print_line_max = 149;

// One line as the output routine gets it: its left edge and top in 0.1 mm
// from the paper's corner, the paper's width and the line's height in the
// same units, and the text in Unicode.
struct print_line {
    int x = 0;
    int y = 0;
    int page_width = 0;
    int line_height = 0;
    QString text;
};
using line_output = std::function<void(QPainter& painter, const print_line& line)>;

struct print_job {
    std::string text;    // lines ended by LF or CR LF
    std::string title;   // names the job: "WinDMail: <title>"
    bool oem = true;     // the text is in the OEM set (else ANSI)
    line_output output;  // none: each line drawn as it stands, tabs expanded
};

// Prints on a printer already chosen; false when the job failed (error 21
// reported) or was cancelled.
bool print_text(QPrinter& printer, const print_job& job, QWidget* parent = nullptr);
// Asks for the printer (or a PDF file) with the desktop's print dialog,
// the printer of settings field 54 chosen first, then prints; a printer
// chosen becomes that setting. False when the user cancelled or the job
// failed.
bool print_text(const print_job& job, QWidget* parent);

// The name of the job for a title: "WinDMail: " and at most 19 characters
// of the title, parentheses left out.
QString print_job_name(const std::string& title);

}  // namespace dm::ui
