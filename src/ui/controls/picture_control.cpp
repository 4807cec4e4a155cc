/*
 * Reads bitmap files and paints them in a small widget that is also registered as a window, so the
 * path can arrive through set_path() or as a window message. Setting a path only stores it and
 * schedules a repaint; paintEvent() then reads and checks the file through load_bitmap_file(), and
 * a failure there leaves the area white. The constructor registers the window and the destructor
 * takes the registration back.
 */
#include "ui/controls/picture_control.h"

#include <QPainter>

#include "platform/coding.h"
#include "platform/fs.h"
#include "ui/kit/messages.h"

namespace dm::ui {
namespace {
constexpr std::size_t file_header_size = 14;
constexpr std::size_t info_header_size = 40;
}  // namespace

QImage load_bitmap_file(std::string_view path) {
    auto file = read_file(path);
    if (!file) return {};
    auto b = as_bytes(*file);
    if (b.size() < file_header_size + info_header_size) return {};
    if (b[0] != 'B' || b[1] != 'M') return {};
    if (get_u32le(b, 14) != info_header_size) return {};
    std::uint32_t data_offset = get_u32le(b, 10);
    std::uint16_t bits = get_u16le(b, 14 + 14);
    std::uint32_t colours = get_u32le(b, 14 + 32);
    std::size_t table = 0;
    if (bits < 24) {
        if (bits == 0 || bits > 16) return {};
        // An 8-bit file with a stated count of 0 gets 256 entries of 4 bytes, 1024 in all, so it
        // must hold at least 14 + 40 + 1024 = 1078 bytes.
        table = (colours != 0 ? colours : (1u << bits)) * 4u;
        if (colours > 65536) return {};
    }
    if (b.size() < file_header_size + info_header_size + table) return {};
    if (data_offset < file_header_size + info_header_size || data_offset > b.size()) return {};
    // The offset was checked against the size just above, so this subtraction cannot wrap.
    if (b.size() - data_offset > bitmap_data_limit) return {};
    QImage img;
    if (!img.loadFromData(reinterpret_cast<const uchar*>(file->data()), static_cast<int>(file->size()),
                          "BMP"))
        return {};
    return img;
}

PictureControl::PictureControl(int id, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("id_%1").arg(id));
    handle_ = register_window(this, "PCTRL", [this](handle h, unsigned msg, wparam w, lparam l) {
        return pctrl_proc(h, msg, w, l);
    });
}

PictureControl::~PictureControl() { unregister_window(handle_); }

long PictureControl::pctrl_proc(handle, unsigned msg, wparam, lparam l) {
    if (msg != msg_picture_path) return 0;
    const char* p = reinterpret_cast<const char*>(l);
    set_path(p ? std::string(p) : std::string());
    return 1;
}

void PictureControl::set_path(const std::string& path) {
    path_ = path;
    update();
}

void PictureControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QImage img = path_.empty() ? QImage() : load_bitmap_file(path_);
    // White where there is no picture, also beside a small one.
    p.fillRect(rect(), Qt::white);
    if (!img.isNull()) p.drawImage(0, 0, img);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // drawRect() reaches one pixel beyond the given width and height, so a 100 by 50 widget passes
    // 99 by 49 to keep the frame inside.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

PictureControl* replace_with_picture(QWidget* control) {
    if (!control || !control->parentWidget()) return nullptr;
    bool ok = false;
    // Turns id_12 into 12; a name without a number gives 0.
    int id = control->objectName().mid(3).toInt(&ok);
    auto* pc = new PictureControl(ok ? id : 0, control->parentWidget());
    pc->setGeometry(control->geometry());
    QString text = control->property("text").toString();
    control->setObjectName(QString());  // the number now names the picture
    control->hide();
    if (!text.isEmpty()) pc->set_path(text.toStdString());
    pc->show();
    return pc;
}

}  // namespace dm::ui
