// A MIME part that is not text (dialog MAT, "Binary data", mime_view_proc),
// opened from the multipart reader, and the data reader's work on the part
// it stands for.
//
//   151 "&Save..."       decode the part into a file the user chooses
//   153 "&View"          decode it into a private temporary file and start
//                        its viewer (enabled only when a viewer exists); the
//                        file joins the temporary viewing files
//   155 "Save/&Edit..."  choose a file, decode into it, start the viewer on
//                        it; the file stays (enabled only with a viewer)
//   156 "&Open"          copy the part into a temporary message and show it
//                        in a new plain reader
//   152 "Nothing - do not open it." closes
//
// The part is described as an attachment: its name is its NAME parameter,
// or "UNTITLED.%s" with GIF, JPG or MPG for GIF and JPEG pictures and MPEG
// video; its type text is "type/subtype".
#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <string>

#include "display/attachment_gather.h"
#include "mime/mime_part.h"
#include "parse/message_summary.h"
#include "ui/kit/window.h"

namespace Ui {
class MAT;
}

namespace dm::ui {

// The part as an attachment record (name and type text).
attachment_record part_attachment(const mime_part& part);

// Decodes the part of message s (folder `folder`) into path; the file
// appears whole or not at all. False when the message cannot be read or
// the file written.
bool save_part(const message_summary& s, int folder, const mime_part& part, const std::string& path);
// Asks for a file (proposing the part's safe name) and saves the part
// there; the chosen path, or nothing for Cancel or a failure (which beeps).
std::optional<std::string> save_part_as(const message_summary& s, int folder, const mime_part& part,
                                        QWidget* parent = nullptr);
// Decodes the part into a temporary viewing file and starts its viewer.
bool view_part(const message_summary& s, int folder, const mime_part& part);
// Saves the part where the user chooses and starts its viewer on it.
bool save_and_edit_part(const message_summary& s, int folder, const mime_part& part,
                        QWidget* parent = nullptr);
// Copies the part into a temporary message and opens it as plain text.
handle open_part_as_text(const message_summary& s, int folder, const mime_part& part);

class MimeViewDialog : public QDialog {
public:
    MimeViewDialog(const message_summary& s, int folder, const mime_part& part, QWidget* parent = nullptr);
    ~MimeViewDialog() override;

private:
    long mime_view_proc(handle h, unsigned msg, wparam w, lparam l);

    std::unique_ptr<Ui::MAT> ui_;
    message_summary summary_;
    int folder_;
    mime_part part_;
    handle handle_ = no_window;
};

}  // namespace dm::ui
