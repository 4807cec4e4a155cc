/*
 * Prints plain text line by line on a QPrinter. The overload without a printer runs the print
 * dialog, remembers the choice in the settings and passes the job to the other one, which splits
 * the text, scales the painter to 0.1 mm units and places each line through the output routine.
 * The Cancel box only sets a flag; the printing loop has to pump events for a click to arrive and
 * then test the flag itself. Failures after the dialog go through one helper that aborts and
 * reports.
 */
#include "ui/kit/print_text.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "mime/oem.h"
#include "platform/host.h"
#include "startup/settings.h"
#include "ui/kit/ansi_text.h"
#include "ui/kit/fonts.h"

namespace dm::ui {
namespace {

// Printer fonts hold their height in twentieths of a point; none gives 10
// points.
constexpr int default_point_twentieths = 200;

// A point is 254/72 tenths of a millimetre.
int units_of_twentieths(int twentieths) { return std::max(1, twentieths * 254 / (72 * 20)); }

QFont printer_font(bool bold) {
    font_description d = settings().printer_font;
    if (bold) d.style = 0x01;
    QFont f = font_create(d);
    // The painter is scaled to 0.1 mm, so the pixel size counts in those units: 200 twentieths
    // give 200 * 254 / 1440 = 35. The sign of the height is ignored.
    f.setPixelSize(units_of_twentieths(d.height ? std::abs(d.height) : default_point_twentieths));
    return f;
}

// The modeless box shown while a job runs; Cancel marks the job cancelled.
class PrintingBox : public QDialog {
public:
    explicit PrintingBox(QWidget* parent) : QDialog(parent) {
        setObjectName(QStringLiteral("PRINTING"));
        setWindowTitle(QStringLiteral("Printing"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Printing - please wait..."), this));
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("id_2"));
        layout->addWidget(cancel);
        connect(cancel, &QPushButton::clicked, this, [this] { cancelled = true; });
        setModal(false);
    }
    // Escape and the window's close button arrive here. The box is not hidden, because the job
    // goes on until print_text looks at the flag.
    void reject() override { cancelled = true; }
    bool cancelled = false;
};

void default_output(QPainter& p, const print_line& l) {
    // A left margin wider than the paper would give a negative width, hence the lower bound of 0.
    p.drawText(QRect(l.x, l.y, std::max(0, l.page_width - l.x), l.line_height),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextExpandTabs, l.text);
}

// The printed lines of the text: cut at LF (a CR before it dropped), each
// at most print_line_max characters, ending at a Ctrl-Z.
std::vector<std::string> printed_lines(std::string_view text) {
    std::vector<std::string> lines;
    if (std::size_t stop = text.find('\x1a'); stop != std::string_view::npos) text = text.substr(0, stop);
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        // Without a further LF, nl is npos and substr takes the rest. A final LF adds no empty
        // line: "a\n\nb\n" gives "a", "" and "b".
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        // Dropped before the cut, so the CR does not count towards the limit.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line.substr(0, print_line_max));
    }
    return lines;
}

// Always answers false, so a caller can report and leave in one statement. The abort comes before
// end, since ending the painter would otherwise complete the job.
bool failed(QPrinter& printer, QPainter& p) {
    if (p.isActive()) {
        printer.abort();
        p.end();
    }
    current_host().error(msg_printing_failed);
    return false;
}

}  // namespace

// Parentheses go before the cut, so they use up none of the 19 characters.
QString print_job_name(const std::string& title) {
    std::string t;
    for (char c : title)
        if (c != '(' && c != ')') t += c;
    return QStringLiteral("WinDMail: ") + from_ansi(t.substr(0, 19));
}

bool print_text(QPrinter& printer, const print_job& job, QWidget* parent) {
    printer.setDocName(print_job_name(job.title));
    printer.setFullPage(true);  // the margins are the program's own
    PrintingBox box(parent);
    box.show();

    QPainter p;
    if (!p.begin(&printer)) return failed(printer, p);
    // Logical units of 0.1 mm from the paper's corner.
    const double scale = printer.resolution() / 254.0;
    p.scale(scale, scale);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const int page_width = static_cast<int>(paper.width() / scale);
    const int page_height = static_cast<int>(paper.height() / scale);
    const settings_record& s = settings();
    const int left = s.margin_left * 10;
    const int top = s.margin_top * 10;
    // The top margin serves as the bottom margin too: on paper 2970 units high, a margin of 20 mm
    // puts the limit at 2770.
    const int bottom = page_height - top;

    const QFont font = printer_font(false);
    p.setFont(font);
    // Measured in the painter's scaled units, on a word with both a tall capital and a descender.
    // At least 1, so that y always advances.
    const int line_height = std::max(1, p.fontMetrics().boundingRect(QStringLiteral("Organization:")).height());
    const line_output& output = job.output ? job.output : line_output(default_output);

    int y = top;
    int since_pump = 0;
    for (std::string line : printed_lines(job.text)) {
        // The second test keeps a page too short for even one line from being skipped blank: each
        // page takes at least one line.
        if (y + line_height > bottom && y > top) {
            QApplication::processEvents();
            if (box.cancelled) {
                printer.abort();
                p.end();
                return false;
            }
            if (!printer.newPage()) return failed(printer, p);
            p.setFont(font);
            y = top;
        }
        if (job.oem) oem_to_ansi(line);
        output(p, print_line{left, y, page_width, line_height, from_ansi(line)});
        y += line_height;
        // Keeps the box painted and its button alive on long pages; the flag itself is tested only
        // at a page break and at the end.
        if (++since_pump == 50) {
            since_pump = 0;
            QApplication::processEvents();
        }
    }
    // The last chance to cancel, before end completes the job.
    QApplication::processEvents();
    if (box.cancelled) {
        printer.abort();
        p.end();
        return false;
    }
    if (!p.end()) return failed(printer, p);
    return true;
}

bool print_text(const print_job& job, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    // The printer used last is offered first while it is still there.
    settings_record& s = settings();
    QString last = from_ansi(s.printer_text1);
    if (!last.isEmpty() && !QPrinterInfo::printerInfo(last).isNull()) printer.setPrinterName(last);
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("print_dialog"));
    if (dialog.exec() != QDialog::Accepted) return false;
    // Output to a PDF file leaves the remembered printer alone, and a name longer than the field
    // is not stored rather than cut.
    if (printer.outputFormat() == QPrinter::NativeFormat) {
        std::string name = to_ansi(printer.printerName());
        if (name.size() <= printer_text1_capacity) s.printer_text1 = name;
    }
    return print_text(printer, job, parent);
}

}  // namespace dm::ui
