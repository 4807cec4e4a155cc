// The program's own pictures: the status pictures of message lists, the
// pictures of trays and folders, the icons of the windows and the toolbar
// buttons' bitmaps. They are drawn for this program as 16-pixel SVG files
// (resources/icons/), compiled in, and rendered at any size.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <cstdint>
#include <vector>

namespace dm::ui {

// A status picture of a message line, one per status flag worth showing.
enum class status_kind {
    unread,           // flag 0x80 clear
    read,             // 0x80
    attachment,       // 0x1: attachments stored as files
    enclosure,        // 0x2, 0x800000, 0x8000000: uuencoded or BinHex text inside
    encrypted,        // 0x4
    expired,          // 0x10
    confirm_reading,  // 0x2000
    copy_to_self,     // 0x20000
    deleted,          // 0x40000
    mime,             // 0x80000
    replied,          // 0x100000
    forwarded,        // 0x200000
    urgent,           // 0x400000
    mhs,              // 0x1000000
    external,         // 0x2000000: received from outside
    annotated,        // 0x4000000
    multipart,        // 0x20000000
};

QIcon status_picture(status_kind k);
QPixmap status_pixmap(status_kind k, int size = 16);

// The pictures a message with these status flags shows, in the order a
// list line draws them: read state first, then urgency, then what was
// done with it, then what it holds.
std::vector<status_kind> status_pictures_for(std::uint32_t flags);

// The pictures of the folder manager and the selector.
enum class item_picture { tray_closed, tray_open, folder };
QIcon item_icon(item_picture k);

// Window icons.
enum class window_icon {
    application,  // AAPPLICATION: the main window and the telltale
    reader,
    editor,
    address_book,
    distribution_list,
    noticeboard,
    folder,
    button_panel,
};
QIcon window_icon_of(window_icon k);

// Bitmap resources of the toolbar buttons: 1801 and following in the
// order of the toolbar (new message, read new mail, folders, address
// books, distribution lists, local users, rules, noticeboards, cut, copy,
// paste, print, font, save, read from disk, check POP3 host, send queued
// mail, check and send). The number plus 100 is the same picture greyed,
// for a disabled button. A null pixmap for any other number.
constexpr int bitmap_first = 1801;
constexpr int bitmap_last = 1818;
constexpr int bitmap_disabled_offset = 100;
QPixmap bitmap_resource(int number, int size = 16);

}  // namespace dm::ui
