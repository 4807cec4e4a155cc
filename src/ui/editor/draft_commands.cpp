/*
 * Runs the dialogs around drafts and signature sets and passes what they collect to the storage
 * functions. save_draft() chooses between overwriting the draft the editor already has and asking
 * for a new description, and reports the file written through its reference arguments.
 * open_saved_message() goes the other way, from a chosen file to a new editor that remembers where
 * its record came from. Text is converted from ANSI on its way into a dialog and back to ANSI when
 * it is read.
 */
#include "ui/editor/draft_commands.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include "compose/draft.h"
#include "compose/signature.h"
#include "mime/oem.h"
#include "platform/fs.h"
#include "startup/resource_file.h"
#include "ui/editor/editor_open.h"
#include "ui/editor/glossary_dialog.h"
#include "ui/editor/signature_dialog.h"
#include "ui/folders/folder_commands.h"
#include "ui/kit/ansi_text.h"
#include "ui_RD.h"
#include "ui_SAVMSG.h"
#include "ui_SIGEDIT.h"

namespace dm::ui {

namespace {

constexpr int str_select_draft = 39;

}  // namespace

replace_answer ask_replace_draft(QWidget* parent) {
    QDialog d(parent);
    Ui::RD form;
    form.setupUi(&d);
    // Stays as it is when the dialog is left through Cancel or closed by its frame, so
    // save_draft() then writes nothing.
    replace_answer answer = replace_answer::cancel;
    QObject::connect(form.id_101, &QPushButton::clicked, &d, [&] {
        answer = replace_answer::replace;
        d.accept();
    });
    QObject::connect(form.id_102, &QPushButton::clicked, &d, [&] {
        answer = replace_answer::new_draft;
        d.accept();
    });
    QObject::connect(form.id_2, &QPushButton::clicked, &d, &QDialog::reject);
    d.exec();
    return answer;
}

std::optional<draft_answer> ask_draft(const std::string& description, bool stationery, QWidget* parent) {
    QDialog d(parent);
    Ui::SAVMSG form;
    form.setupUi(&d);
    form.id_101->setMaxLength(static_cast<int>(draft_description_max));
    form.id_101->setText(from_ansi(description));
    form.id_101->selectAll();
    form.id_102->setChecked(stationery);
    // The description is trimmed both for this test and for the result, so blanks alone count as
    // empty. storable_or_say() can also keep the dialog open.
    QObject::connect(form.id_1, &QPushButton::clicked, &d, [&] {
        if (form.id_101->text().trimmed().isEmpty()) QApplication::beep();
        else if (storable_or_say(form.id_101->text())) d.accept();
    });
    QObject::connect(form.id_2, &QPushButton::clicked, &d, &QDialog::reject);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return draft_answer{to_ansi(form.id_101->text().trimmed()), form.id_102->isChecked()};
}

bool save_draft(const outgoing_record& record, std::string& current_draft, bool& stationery, QWidget* parent) {
    // A current draft whose file no longer exists is treated as none, and a new description is
    // asked for.
    if (!current_draft.empty() && file_exists(current_draft)) {
        switch (ask_replace_draft(parent)) {
            case replace_answer::cancel: return false;
            case replace_answer::replace: return replace_draft(current_draft, record, stationery);
            case replace_answer::new_draft: break;
        }
    }
    auto answer = ask_draft(default_description(record), stationery, parent);
    if (!answer) return false;
    auto path = save_new_draft(record, answer->description, answer->stationery);
    if (!path) return false;
    // Both references change only once the file is written, so a cancelled or failed save leaves
    // the editor tied to the draft it had before.
    current_draft = *path;
    stationery = answer->stationery;
    return true;
}

handle open_saved_message(QWidget* parent) {
    std::string path, title;
    std::string prompt = string_table_text(str_select_draft).value_or("Select a message draft");
    if (!select_file(selector_type::draft, prompt, path, title, parent)) return no_window;
    auto draft = load_draft(path);
    if (!draft) return no_window;
    editor_origin origin;
    origin.draft_path = path;
    origin.stationery = draft->stationery;
    return open_editor(draft->record, origin);
}

void edit_signature_set(int set, QWidget* parent) {
    QDialog d(parent);
    Ui::SIGEDIT form;
    form.setupUi(&d);
    d.setWindowTitle(from_ansi(signature_name(set)));
    form.id_101->setText(from_ansi(signature_name(set)));
    QPlainTextEdit* texts[] = {form.id_110, form.id_111, form.id_112};
    for (int t = 0; t < 3; ++t) {
        // Sets count from 1 here and from 0 in the files, so set 3 reads index 2; a missing text
        // gives an empty box.
        std::string text = signature_file_text(t, set - 1).value_or("");
        oem_to_ansi(text);
        texts[t]->setPlainText(from_ansi(text));
    }
    QObject::connect(form.id_1, &QPushButton::clicked, &d, &QDialog::accept);
    QObject::connect(form.id_2, &QPushButton::clicked, &d, &QDialog::reject);
    if (d.exec() != QDialog::Accepted) return;
    std::string name = to_ansi(form.id_101->text().trimmed());
    // The menus are relabelled only when the name differs from the old one and has been stored.
    if (name != signature_name(set) && set_signature_name(set, name)) {
        // Every menu that names the sets shows the new name.
        for (QWidget* w : QApplication::allWidgets())
            if (auto* menu = qobject_cast<QMenu*>(w)) label_signature_menu(menu);
    }
    for (int t = 0; t < 3; ++t) {
        std::string text = to_ansi(texts[t]->toPlainText());
        ansi_to_oem(text);
        save_signature_file(t, set - 1, text);
    }
}

}  // namespace dm::ui
