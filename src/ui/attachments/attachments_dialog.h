// The attachment list of a stored message: dialog ATTACH ("Message
// Attachments", attach_proc). It lists the files delivered beside the
// message and the uuencoded and BinHex data in its body (compose/
// attachment_gather.h), the name in the first two thirds of a line and the
// type text ("Unknown" when empty) in the last third.
//
//   151 Save       extract the selected attachment; the user chooses where
//   153 View       extract it to a private temporary file and start its
//                  viewer on it (enabled only when a viewer is defined)
//   155 S&ave/Edit choose a file, extract to it and start the viewer on it;
//                  that file stays (enabled only with a viewer)
//   552 Close      end the dialog; the temporary files of View are deleted
//
// A reader's Attached button (206) calls show_attachments for its message.
#pragma once

#include <sys/types.h>

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "display/attachment_gather.h"
#include "parse/message_summary.h"
#include "ui/kit/window.h"

class QTreeWidget;
namespace Ui {
class ATTACH;
}

namespace dm::ui {

// Dialog control numbers of ATTACH.
constexpr int id_attach_list = 101;
constexpr int id_attach_save = 151;
constexpr int id_attach_view = 153;
constexpr int id_attach_save_edit = 155;
constexpr int id_attach_close = 552;

class AttachmentsDialog : public QDialog {
public:
    // The message s of folder number `folder` (0 new-mail directory, -1
    // home directory, 1-20 an open folder), with its gathered attachments.
    AttachmentsDialog(const message_summary& s, int folder,
                      std::vector<attachment_record> attachments, QWidget* owner = nullptr);
    ~AttachmentsDialog() override;

    const std::vector<attachment_record>& attachments() const { return attachments_; }
    QTreeWidget* list() const;
    // The temporary files made by View, deleted when the dialog closes (or
    // at exit while their viewer may still read them).
    std::vector<std::string> temporary_files() const;

    // The buttons, also reached as msg_command with their number. Each
    // answers true when the attachment was extracted (and the viewer
    // started, for View and Save/Edit).
    bool save_selected();
    bool view_selected();
    bool save_edit_selected();

    void done(int r) override;

protected:
    // Keeps the name in the first two thirds of the list, the type in the rest.
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    long attach_proc(handle h, unsigned msg, wparam w, lparam l);
    void selection_changed();
    const attachment_record* selected() const;
    void release_temporaries();

    struct viewing {
        std::string path;
        pid_t viewer = -1;
        bool desktop = false;
    };

    std::unique_ptr<Ui::ATTACH> ui_;
    message_summary summary_;
    int folder_;
    std::vector<attachment_record> attachments_;
    std::vector<viewing> temporaries_;
    handle handle_ = no_window;
};

// Opens ATTACH for a message, modal. A message without attachments shows
// string 37 titled with string 38 instead and answers false.
bool show_attachments(const message_summary& s, int folder, QWidget* owner = nullptr);

}  // namespace dm::ui
