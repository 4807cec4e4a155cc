/*
 * Turns picture names into pixmaps and icons. Status kinds, item pictures, window icons and
 * toolbar numbers are each mapped to the name of an SVG resource, and all of them end in render,
 * which draws the SVG at the wanted size and keeps the result by name and size. That cache is
 * shared by every caller and has no lock, so the functions belong on the GUI thread, as pixmaps
 * do. Decoding message flags into status kinds is a separate step that draws nothing.
 */
#include "ui/kit/pictures.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <map>

// The pictures (icons.qrc) are compiled into the static library dmui, so
// they are pulled in once by name before the first use; the macro must be
// used outside any namespace.
static void load_picture_resources() {
    static bool done = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    (void)done;
}

namespace dm::ui {
namespace {

// Answers from the cache when it can. A name that does not load gives a null pixmap, and that is
// cached too, so the resource is not parsed again on the next request.
QPixmap render(const QString& name, int size) {
    load_picture_resources();
    static std::map<std::pair<QString, int>, QPixmap> cache;
    auto key = std::make_pair(name, size);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    QSvgRenderer svg(QStringLiteral(":/icons/%1.svg").arg(name));
    QPixmap pm;
    if (svg.isValid()) {
        QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it has to be cleared before the SVG is drawn
        // over it.
        img.fill(Qt::transparent);
        QPainter p(&img);
        svg.render(&p);
        // Painting has to be finished before the image is read for the conversion.
        p.end();
        pm = QPixmap::fromImage(img);
    }
    cache.emplace(key, pm);
    return pm;
}

// Renders the common sizes up front so that Qt can choose the nearest one. Null pixmaps are not
// added, so a name that does not load leaves a null icon.
QIcon icon_of(const QString& name) {
    QIcon icon;
    for (int size : {16, 24, 32, 48}) icon.addPixmap(render(name, size));
    return icon;
}

// The switch has no default label, which lets a compiler warn about a kind added without a name.
// The return after it covers values outside the enum.
const char* status_name(status_kind k) {
    switch (k) {
        case status_kind::unread: return "status_unread";
        case status_kind::read: return "status_read";
        case status_kind::attachment: return "status_attachment";
        case status_kind::enclosure: return "status_enclosure";
        case status_kind::encrypted: return "status_encrypted";
        case status_kind::expired: return "status_expired";
        case status_kind::confirm_reading: return "status_confirm_reading";
        case status_kind::copy_to_self: return "status_copy_self";
        case status_kind::deleted: return "status_deleted";
        case status_kind::mime: return "status_mime";
        case status_kind::replied: return "status_replied";
        case status_kind::forwarded: return "status_forwarded";
        case status_kind::urgent: return "status_urgent";
        case status_kind::mhs: return "status_mhs";
        case status_kind::external: return "status_external";
        case status_kind::annotated: return "status_annotated";
        case status_kind::multipart: return "status_multipart";
    }
    return "status_unread";
}

// Toolbar pictures in bitmap number order from 1801.
const char* const toolbar_names[] = {
    "tb_new_message", "tb_read_new_mail", "folder",         "address_book",
    "distribution_list", "tb_local_users", "tb_rules",      "noticeboard",
    "tb_cut",         "tb_copy",          "tb_paste",       "tb_print",
    "tb_font",        "tb_save_to_disk",  "tb_read_from_disk", "tb_check_pop3",
    "tb_send_queued", "tb_check_and_send",
};
// 1818 - 1801 + 1 = 18 names; bitmap_resource relies on this to index the table without running
// past its end.
static_assert(std::size(toolbar_names) == bitmap_last - bitmap_first + 1);

// Works on a copy in plain ARGB32, where the colour channels can be set without regard to alpha;
// in the premultiplied format they would have to be scaled by it.
QPixmap greyed(const QPixmap& pm) {
    QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            QRgb c = line[x];
            // Squeezes the grey range into its light half: black gives 128 and white 128 + 255 / 3
            // = 213. Alpha falls to two thirds, so 255 becomes 170 and transparent pixels stay
            // transparent.
            int g = 128 + qGray(c) / 3;
            line[x] = qRgba(g, g, g, qAlpha(c) * 2 / 3);
        }
    }
    return QPixmap::fromImage(img);
}

}  // namespace

QIcon status_picture(status_kind k) { return icon_of(QString::fromLatin1(status_name(k))); }

QPixmap status_pixmap(status_kind k, int size) {
    return render(QString::fromLatin1(status_name(k)), size);
}

// The order of the tests is the order of drawing. The result always starts with read or unread, so
// it is never empty: 0x400081 gives read, urgent, attachment.
std::vector<status_kind> status_pictures_for(std::uint32_t f) {
    std::vector<status_kind> out;
    out.push_back(f & 0x80 ? status_kind::read : status_kind::unread);
    if (f & 0x400000) out.push_back(status_kind::urgent);
    if (f & 0x40000) out.push_back(status_kind::deleted);
    if (f & 0x10) out.push_back(status_kind::expired);
    if (f & 0x100000) out.push_back(status_kind::replied);
    if (f & 0x200000) out.push_back(status_kind::forwarded);
    if (f & 0x20000) out.push_back(status_kind::copy_to_self);
    if (f & 0x2000) out.push_back(status_kind::confirm_reading);
    if (f & 0x4) out.push_back(status_kind::encrypted);
    if (f & 0x1) out.push_back(status_kind::attachment);
    // Several of these bits together still give a single enclosure picture.
    if (f & (0x2 | 0x800000 | 0x8000000)) out.push_back(status_kind::enclosure);
    // Multipart takes the place of the mime picture: 0x20080000 shows multipart alone.
    if (f & 0x20000000)
        out.push_back(status_kind::multipart);
    else if (f & 0x80000)
        out.push_back(status_kind::mime);
    if (f & 0x1000000) out.push_back(status_kind::mhs);
    if (f & 0x2000000) out.push_back(status_kind::external);
    if (f & 0x4000000) out.push_back(status_kind::annotated);
    return out;
}

QIcon item_icon(item_picture k) {
    switch (k) {
        case item_picture::tray_closed: return icon_of(QStringLiteral("tray_closed"));
        case item_picture::tray_open: return icon_of(QStringLiteral("tray_open"));
        case item_picture::folder: break;
    }
    return icon_of(QStringLiteral("folder"));
}

QIcon window_icon_of(window_icon k) {
    switch (k) {
        case window_icon::application: return icon_of(QStringLiteral("application"));
        case window_icon::reader: return icon_of(QStringLiteral("reader"));
        case window_icon::editor: return icon_of(QStringLiteral("editor"));
        case window_icon::address_book: return icon_of(QStringLiteral("address_book"));
        case window_icon::distribution_list: return icon_of(QStringLiteral("distribution_list"));
        case window_icon::noticeboard: return icon_of(QStringLiteral("noticeboard"));
        case window_icon::folder: return icon_of(QStringLiteral("folder"));
        case window_icon::button_panel: return icon_of(QStringLiteral("button_panel"));
    }
    return {};
}

QPixmap bitmap_resource(int number, int size) {
    // Numbers from 1901 up ask for the greyed form. 1905 becomes 1805, index 4, the distribution
    // list picture greyed; 1850 stays as it is and 1919 becomes 1819, both outside the table, so
    // both give a null pixmap.
    bool disabled = number >= bitmap_first + bitmap_disabled_offset;
    int n = disabled ? number - bitmap_disabled_offset : number;
    if (n < bitmap_first || n > bitmap_last) return {};
    QPixmap pm = render(QString::fromLatin1(toolbar_names[n - bitmap_first]), size);
    // Only the normal picture is cached; the grey one is worked out on each call.
    return disabled ? greyed(pm) : pm;
}

}  // namespace dm::ui
