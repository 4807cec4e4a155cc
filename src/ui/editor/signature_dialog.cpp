/*
 * Lets the user pick one of the numbered signature sets in a modal dialog, and writes the sets'
 * names into the signature items of a menu. Both parts take the names from signature_name, whose
 * sets count from 1, so list rows and command numbers are shifted by one on the way.
 */
#include "ui/editor/signature_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include "compose/signature.h"
#include "startup/settings.h"
#include "ui/kit/ansi_text.h"
#include "ui/kit/commands.h"
#include "ui_SSIG.h"

namespace dm::ui {

int choose_signature(int current, QWidget* parent) {
    QDialog d(parent);
    Ui::SSIG form;
    form.setupUi(&d);
    for (int set = 1; set <= signature_sets; ++set)
        form.id_101->addItem(from_ansi(signature_name(set).substr(0, signature_list_name)));
    // The settings count sets from 0: a stored default of 2 offers set 3, which becomes row 2
    // below.
    int shown = current > 0 ? current : settings().default_signature + 1;
    form.id_101->setCurrentRow(std::clamp(shown, 1, signature_sets) - 1);
    auto follow = [&] {
        bool use = form.id_102->isChecked();
        form.id_101->setEnabled(use);
        form.id_104->setEnabled(use);
    };
    QObject::connect(form.id_102, &QRadioButton::toggled, &d, follow);
    // toggled comes only on a change, so the first enabled state is set by hand.
    follow();
    QObject::connect(form.id_101, &QListWidget::itemDoubleClicked, &d, &QDialog::accept);
    QObject::connect(form.id_1, &QPushButton::clicked, &d, &QDialog::accept);
    QObject::connect(form.id_2, &QPushButton::clicked, &d, &QDialog::reject);
    if (d.exec() != QDialog::Accepted) return -1;
    if (form.id_103->isChecked()) return 0;
    int set = form.id_101->currentRow() + 1;
    // With no current row, currentRow() is -1 and set is 0: no signature.
    if (set < 1) return 0;
    if (form.id_104->isChecked()) settings().default_signature = static_cast<std::uint8_t>(set - 1);
    return set;
}

void label_signature_menu(QMenu* menu) {
    if (!menu) return;
    for (QAction* a : menu->actions()) {
        // Submenus are labelled too, at any depth.
        if (QMenu* sub = a->menu()) label_signature_menu(sub);
        int id = a->data().toInt();
        if (id < cmd_signature_first || id > cmd_signature_last) continue;
        QString text = a->text();
        qsizetype paren = text.indexOf(QLatin1Char('('));
        if (paren >= 0) text.truncate(paren);
        text = text.trimmed();
        text += QStringLiteral(" (%1)").arg(from_ansi(signature_name(id - cmd_signature_first + 1)));
        a->setText(text);
    }
}

}  // namespace dm::ui
