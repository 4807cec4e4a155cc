/*
 * Shows the reply and forward dialogs and turns their controls into plain answer structures. The
 * reply dialog builds one of two forms, and whether advanced_ is set tells the later methods which
 * one is open. The choices passed in are kept as a base, over which the state of the controls is
 * laid when the answer is asked for. The custom header line is the exception: it has its own small
 * dialog and goes straight into that base.
 */
#include "ui/editor/reply_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "display/reader_lines.h"
#include "startup/settings.h"
#include "ui/kit/ansi_text.h"
#include "ui_CH.h"
#include "ui_FORWARD.h"
#include "ui_REPLY.h"
#include "ui_REPLYS.h"

namespace dm::ui {

namespace {

// What a value label shows: the original's value, or "(None)".
QString shown_value(const std::string& oem_value) {
    if (oem_value.empty()) return QStringLiteral("(None)");
    return QString::fromStdString(display_text(oem_value, true));
}

}  // namespace

ReplyDialog::ReplyDialog(const original_fields& original, const reply_choices& choices, bool from_data_reader,
                         QWidget* parent)
    : QDialog(parent), choices_(choices), from_data_reader_(from_data_reader) {
    choices_.reply_to_all = false;
    choices_.use_to = false;
    QPushButton *ok = nullptr, *cancel = nullptr;
    if (choices_.advanced) {
        advanced_ = std::make_unique<Ui::REPLY>();
        advanced_->setupUi(this);
        ok = advanced_->id_1;
        cancel = advanced_->id_2;
        // Values, labels 360 to 364 and boxes 355 to 359 share one order (From, Reply-to, Cc, To,
        // Sender), so a change to one needs the same change in the others.
        const std::string* values[] = {&original.from, &original.reply_to, &original.cc, &original.to,
                                       &original.sender};
        QLabel* labels[] = {advanced_->id_360, advanced_->id_361, advanced_->id_362, advanced_->id_363,
                            advanced_->id_364};
        for (int i = 0; i < 5; ++i) {
            labels[i]->setText(shown_value(*values[i]));
            // The tooltip repeats the value, so one too long for its label can still be read.
            labels[i]->setToolTip(labels[i]->text());
        }
        advanced_->id_355->setChecked(choices_.use_from);
        advanced_->id_356->setChecked(choices_.use_reply_to);
        advanced_->id_357->setChecked(choices_.use_cc);
        advanced_->id_358->setChecked(false);
        advanced_->id_359->setChecked(choices_.use_sender);
        advanced_->id_354->setChecked(true);
        advanced_->id_365->setChecked(choices_.reformat);
        advanced_->id_366->setChecked(choices_.omit_headers);
        advanced_->id_367->setChecked(choices_.custom_header_on);
        connect(advanced_->id_354, &QRadioButton::toggled, this, [this] { update_fields(); });
        connect(advanced_->id_353, &QRadioButton::toggled, this, [this] { update_fields(); });
        // Ticking the custom header box asks for the line.
        connect(advanced_->id_367, &QCheckBox::clicked, this, [this](bool on) { choose_custom_header(on); });
        // The button states were set before the signals were connected, so the fields are brought
        // into line by hand once.
        update_fields();
    } else {
        simple_ = std::make_unique<Ui::REPLYS>();
        simple_->setupUi(this);
        ok = simple_->id_1;
        cancel = simple_->id_2;
        simple_->id_353->setChecked(false);
    }
    // These three boxes are in both forms, so they are looked up by id instead of through
    // advanced_ or simple_. This works only after setupUi has created them.
    box(id_reply_include)->setChecked(choices_.include_original);
    box(id_reply_comment)->setChecked(choices_.comment_out);
    box(id_reply_copy_cc)->setChecked(choices_.copy_cc);
    // The disabled boxes still show the remembered choices, and choices() leaves those two values
    // as they were passed in.
    if (from_data_reader_) {
        box(id_reply_include)->setEnabled(false);
        box(id_reply_comment)->setEnabled(false);
    }
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the header only declares the Ui classes, and unique_ptr needs the complete
// type to delete one.
ReplyDialog::~ReplyDialog() = default;

// Finds the control by its object name, such as "id_350" for 350. The result is null when the open
// form has no check box of that name.
QCheckBox* ReplyDialog::box(int id) const { return findChild<QCheckBox*>(QStringLiteral("id_%1").arg(id)); }

QWidget* ReplyDialog::value_label(int id) const { return findChild<QLabel*>(QStringLiteral("id_%1").arg(id)); }

// Only for the advanced form, since advanced_ is used without a test. Each label's id is its box's
// id plus 5: box 355 goes with label 360, box 359 with label 364. The ticks are kept while the
// boxes are disabled.
void ReplyDialog::update_fields() {
    const bool select = advanced_->id_354->isChecked();
    for (int id = id_reply_from; id < id_reply_from + 5; ++id) {
        box(id)->setEnabled(select);
        value_label(id + 5)->setEnabled(select);
    }
}

// Unticking keeps the line, so ticking again offers it for editing. Cancel takes the tick back;
// setChecked does not emit clicked, so this does not call the method again.
void ReplyDialog::choose_custom_header(bool on) {
    if (!on) return;
    auto line = ask_custom_header(choices_.custom_header, this);
    if (line) choices_.custom_header = *line;
    else advanced_->id_367->setChecked(false);
}

reply_choices ReplyDialog::choices() const {
    // Starting from the base keeps what the open form does not show. After the simple form, the
    // address fields and the custom header settings come back as they were passed in, so storing
    // the result does not lose them.
    reply_choices c = choices_;
    if (!from_data_reader_) {
        c.include_original = box(id_reply_include)->isChecked();
        c.comment_out = box(id_reply_comment)->isChecked();
    }
    c.copy_cc = box(id_reply_copy_cc)->isChecked();
    if (advanced_) {
        c.reply_to_all = advanced_->id_353->isChecked();
        c.use_from = advanced_->id_355->isChecked();
        c.use_reply_to = advanced_->id_356->isChecked();
        c.use_cc = advanced_->id_357->isChecked();
        c.use_to = advanced_->id_358->isChecked();
        c.use_sender = advanced_->id_359->isChecked();
        c.reformat = advanced_->id_365->isChecked();
        c.omit_headers = advanced_->id_366->isChecked();
        c.custom_header_on = advanced_->id_367->isChecked();
    } else {
        c.reply_to_all = simple_->id_353->isChecked();
    }
    return c;
}

std::optional<std::string> ask_custom_header(const std::string& current, QWidget* parent) {
    QDialog d(parent);
    Ui::CH form;
    form.setupUi(&d);
    // Set before the text, so a longer current line is cut to the limit as well.
    form.id_101->setMaxLength(static_cast<int>(reply_header_capacity));
    form.id_101->setText(from_ansi(current));
    QObject::connect(form.id_1, &QPushButton::clicked, &d, &QDialog::accept);
    QObject::connect(form.id_2, &QPushButton::clicked, &d, &QDialog::reject);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    // An accepted empty line comes back as an empty string, which the caller can tell from the
    // nullopt of Cancel.
    return to_ansi(form.id_101->text());
}

ForwardDialog::ForwardDialog(const std::string& from, const std::string& subject, const std::string& date,
                             bool has_attachments, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::FORWARD>()) {
    ui_->setupUi(this);
    ui_->id_110->setText(QString::fromStdString(from));
    ui_->id_111->setText(QString::fromStdString(subject));
    ui_->id_112->setText(QString::fromStdString(date));
    // Starts from the answer of the last accepted forward, which start_forward writes to the
    // settings.
    ui_->id_102->setChecked(settings().forward_option);
    ui_->id_103->setEnabled(has_attachments);
    // Attaching the whole original is a way of editing it first.
    auto follow = [this] { ui_->id_104->setEnabled(ui_->id_102->isChecked()); };
    connect(ui_->id_102, &QCheckBox::toggled, this, follow);
    // The tick was set before the signal was connected, so the dependent box gets its first state
    // here.
    follow();
    // The address books are not part of the program yet.
    ui_->id_105->setEnabled(false);
    // An address of blanks alone beeps and keeps the dialog open, so an accepted dialog has some
    // text in the address; its form is not checked here.
    connect(ui_->id_1, &QPushButton::clicked, this, [this] {
        if (ui_->id_101->text().trimmed().isEmpty()) {
            QApplication::beep();
            return;
        }
        accept();
    });
    connect(ui_->id_2, &QPushButton::clicked, this, &QDialog::reject);
}

// Here for the same reason as the reply dialog's destructor: Ui::FORWARD is complete only in this
// file.
ForwardDialog::~ForwardDialog() = default;

// A disabled box can keep its tick, so a tick counts only while its option applies. If id_102 and
// id_104 are ticked and id_102 is then unticked, edit and whole are both false although id_104
// still shows its tick.
forward_answer ForwardDialog::answer() const {
    forward_answer a;
    a.address = to_ansi(ui_->id_101->text().trimmed());
    a.edit = ui_->id_102->isChecked();
    a.attachments = ui_->id_103->isEnabled() && ui_->id_103->isChecked();
    a.whole = a.edit && ui_->id_104->isChecked();
    return a;
}

}  // namespace dm::ui
