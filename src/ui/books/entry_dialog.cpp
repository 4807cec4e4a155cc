/*
 * Edits one address book entry in a modal dialog. The fields are filled from the entry and
 * converted from OEM; on OK they are read back into a copy, checked, and only then written over
 * the caller's entry. Cancelling therefore leaves the entry as it was, though a picture file
 * already copied into the book's directory stays there.
 */
#include "ui/books/entry_dialog.h"

#include <QDialog>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include "addressing/address_book.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "ui/books/book_text.h"
#include "ui/books/quick_lookup.h"
#include "ui/controls/file_dialog.h"
#include "ui_ABEDIT.h"

namespace dm::ui {
namespace {

// The old picture is cleared first, so an empty name or a file that is missing or cannot be loaded
// shows none. The name is stored without its extension, which is added here.
void show_picture(Ui::ABEDIT& form, const std::string& dir, const std::string& name) {
    form.id_112->clear();
    if (name.empty()) return;
    auto found = find_file(path_join(dir, name + ".BMP"));
    QPixmap p;
    if (found && p.load(QString::fromStdString(*found)))
        form.id_112->setPixmap(p.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace

bool edit_entry_dialog(book_entry& e, const std::string& book_dir, QWidget* parent) {
    QDialog d(parent);
    Ui::ABEDIT form;
    form.setupUi(&d);
    // fields and order run in parallel: the same index must mean the same field in both, as the
    // loops here and under OK rely on it. Index 0 is the name and index 8 the e-mail address.
    QLineEdit* fields[] = {form.id_101, form.id_102, form.id_103, form.id_104, form.id_105,
                           form.id_106, form.id_107, form.id_108, form.id_109};
    constexpr entry_field order[] = {entry_field::name,  entry_field::company, entry_field::key,
                                     entry_field::street, entry_field::post,   entry_field::phone,
                                     entry_field::fax,   entry_field::notes,   entry_field::email};
    for (int i = 0; i < 9; ++i) {
        // The limit is one less than the width in the layout, so a width of 50 would allow 49
        // characters.
        fields[i]->setMaxLength(static_cast<int>(field_layout(order[i]).width - 1));
        fields[i]->setText(from_oem(field_of(e, order[i])));
    }
    // Held apart from the entry until OK, so that setting a picture and then cancelling changes
    // nothing in it.
    std::string picture = e.picture;
    show_picture(form, book_dir, picture);
    QObject::connect(form.id_110, &QPushButton::clicked, &d, [&] { quick_address_lookup(form.id_109); });
    QObject::connect(form.id_111, &QPushButton::clicked, &d, [&] {
        std::string chosen = path_join(book_dir, "*.BMP");
        if (!file_dialog(chosen, 260, file_mode_open)) return;
        std::string_view name = file_name_part(chosen);
        std::string stem(name.substr(0, name.size() - extension_of(name).size()));
        std::string there = path_join(book_dir, std::string(name));
        // A file of that name already in the book's directory is used without a question or a
        // copy. Otherwise refusing the copy, or failing to read or write it, leaves the earlier
        // picture in place.
        if (!find_file(there)) {
            if (!current_host().question(msg_copy_picture)) return;
            auto bytes = read_file(chosen);
            if (!bytes || !write_new_file(there, *bytes, 0644)) {
                current_host().beep();
                return;
            }
        }
        picture = stem.substr(0, 8);
        show_picture(form, book_dir, picture);
    });
    QObject::connect(form.id_1, &QPushButton::clicked, &d, [&] {
        // Starting from the old entry carries over whatever the dialog does not show.
        book_entry typed = e;
        for (int i = 0; i < 9; ++i) field_of(typed, order[i]) = to_oem(fields[i]->text().trimmed());
        int problem = check_entry(typed);
        // These two problems keep the dialog open with the focus on the name. A missing address
        // only warns, and the entry is still accepted.
        if (problem == msg_entry_no_name || problem == msg_entry_name_comma) {
            current_host().error(problem);
            fields[0]->setFocus();
            return;
        }
        if (problem == msg_entry_no_address) current_host().warning(problem);
        typed.picture = picture;
        e = typed;
        d.accept();
    });
    QObject::connect(form.id_2, &QPushButton::clicked, &d, &QDialog::reject);
    return d.exec() == QDialog::Accepted;
}

}  // namespace dm::ui
