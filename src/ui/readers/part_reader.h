// The multipart, digest and data readers: the list of the READERM and
// READERD templates and the three dialog procedures RdrProcM, RdrProcD and
// RdrProcX, which work on the reader record of their reader window.
//
// Every action on a part or an embedded message works on a temporary
// message file made from it (make_temporary_copy), opened in a new reader
// marked as a temporary copy or deleted again.
//
// The multipart list: a line per part, its type at 10 pixels and its
// details at 150. The digest list: From, Subject and Date columns (the
// reader's digest_columns, scaled when the list is resized), red for urgent
// messages, grey for expired ones, a black dot for messages with
// attachments, separators after the From and Subject columns, the time
// right-aligned 10 pixels from the right edge and the date six widths of
// "9" further left; rows below the last entry are drawn too.
#pragma once

#include <QFont>

#include "ui/controls/line_list.h"
#include "ui/kit/window.h"

namespace dm::ui {

class ReaderWindow;

// The list of a multipart or digest reader: a LineList with single
// selection and a focus frame on the current row.
LineList* make_part_list(QWidget* parent);
// The list font: rows two pixels taller than the font's height.
void set_part_list_font(LineList& list, const QFont& f);

// Sets up the list of a multipart or digest reader (in the template's
// placeholder) and the data reader's buttons (message 0x46D).
void setup_part_reader(ReaderWindow& r);

// The dialog procedures of the three templates.
long RdrProcM(ReaderWindow& r, unsigned msg, wparam w, lparam l);
long RdrProcD(ReaderWindow& r, unsigned msg, wparam w, lparam l);
long RdrProcX(ReaderWindow& r, unsigned msg, wparam w, lparam l);

}  // namespace dm::ui
