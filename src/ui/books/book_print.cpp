/*
 * Asks which form a book is to be printed in and builds the print jobs for books and distribution
 * lists. A job joins the finished text with a line routine that cuts each line into columns and
 * draws them one by one. The form used to lay out the text must also go to that routine, or the
 * columns would not match.
 */
#include "ui/books/book_print.h"

#include <QDialog>
#include <QPainter>
#include <QPushButton>

#include "addressing/distribution_list.h"
#include "mime/oem.h"
#include "platform/fs.h"
#include "ui_PRALIST.h"

namespace dm::ui {

std::optional<book_print_form> choose_book_print_form(QWidget* parent) {
    QDialog dialog(parent);
    Ui::PRALIST ui;
    ui.setupUi(&dialog);
    dialog.setObjectName(QStringLiteral("PRALIST"));
    // Stays empty unless one of the two print buttons is clicked; Cancel and Esc both reject the
    // dialog.
    std::optional<book_print_form> chosen;
    QObject::connect(ui.id_101, &QPushButton::clicked, &dialog, [&] {
        chosen = book_print_form::abbreviated;
        dialog.accept();
    });
    QObject::connect(ui.id_102, &QPushButton::clicked, &dialog, [&] {
        chosen = book_print_form::full;
        dialog.accept();
    });
    QObject::connect(ui.id_2, &QPushButton::clicked, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return chosen;
}

line_output book_line_output(book_print_form form) {
    // The form is captured by value because the routine is called after this function has
    // returned.
    return [form](QPainter& p, const print_line& l) {
        // Tabs are ASCII, so the columns can be cut in the UTF-8 form.
        for (const print_column& c : book_print_columns(l.text.toStdString(), l.x, l.page_width, form)) {
            if (c.width <= 0) continue;
            QRect r(c.left, l.y, c.width, print_line_depth);
            // Each column is clipped to its own rectangle, so a long text cannot run into the next
            // one. Restoring the painter lifts the clip before the next column is drawn.
            p.save();
            p.setClipRect(r);
            p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromStdString(c.text));
            p.restore();
        }
    };
}

print_job book_print_job(const std::string& title, const std::vector<book_entry>& entries, book_print_form form) {
    return print_job{book_print_text(title, entries, form), title, true, book_line_output(form)};
}

print_job list_print_job(const std::string& path, const list_contents& list) {
    // A list holds its title in OEM and its lines as typed (ANSI): the job
    // is printed as ANSI text.
    list_contents shown = list;
    oem_to_ansi(shown.title);
    return print_job{list_print_text(path, shown), shown.title, false, book_line_output(book_print_form::full)};
}

}  // namespace dm::ui
