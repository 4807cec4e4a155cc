// The reply and forward dialogs: REPLYS (the simple reply options), REPLY
// (the advanced ones, with a box and the original's value for each address
// field), CH (the custom header line) and FORWARD ("Forward message to").
// The dialogs only choose; compose/reply.h and compose/forward.h build the
// message.
#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <string>

#include "compose/reply.h"

namespace Ui {
class REPLY;
class REPLYS;
class CH;
class FORWARD;
}  // namespace Ui

class QCheckBox;

namespace dm::ui {

// Controls of REPLY and REPLYS.
constexpr int id_reply_include = 350;
constexpr int id_reply_comment = 351;
constexpr int id_reply_copy_cc = 352;
constexpr int id_reply_all = 353;
constexpr int id_reply_select = 354;
constexpr int id_reply_from = 355;  // ... 359: From, Reply-to, Cc, To, Sender
constexpr int id_reply_reformat = 365;
constexpr int id_reply_omit = 366;
constexpr int id_reply_custom = 367;

class ReplyDialog : public QDialog {
    Q_OBJECT
public:
    // The advanced REPLY when choices.advanced, else REPLYS. Reply to all
    // and the To field start off each time. from_data_reader disables the
    // quoting boxes (such replies start empty).
    ReplyDialog(const original_fields& original, const reply_choices& choices, bool from_data_reader,
                QWidget* parent = nullptr);
    ~ReplyDialog() override;

    reply_choices choices() const;
    QCheckBox* box(int id) const;
    QWidget* value_label(int id) const;  // 360-364

private:
    void update_fields();
    void choose_custom_header(bool on);

    std::unique_ptr<Ui::REPLY> advanced_;
    std::unique_ptr<Ui::REPLYS> simple_;
    reply_choices choices_;
    bool from_data_reader_;
};

// CH: the custom header line, at most 63 characters; nullopt for Cancel.
std::optional<std::string> ask_custom_header(const std::string& current, QWidget* parent = nullptr);

struct forward_answer {
    std::string address;       // as typed (ANSI)
    bool edit = false;         // open an editor first
    bool attachments = false;  // forward the delivered attachments as well
    bool whole = false;        // attach the whole original instead of quoting it
};

class ForwardDialog : public QDialog {
    Q_OBJECT
public:
    // from, subject, date: the original's, as the window shows them (UTF-8).
    ForwardDialog(const std::string& from, const std::string& subject, const std::string& date,
                  bool has_attachments, QWidget* parent = nullptr);
    ~ForwardDialog() override;
    forward_answer answer() const;
    Ui::FORWARD& form() { return *ui_; }

private:
    std::unique_ptr<Ui::FORWARD> ui_;
};

}  // namespace dm::ui
