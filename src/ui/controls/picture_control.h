// The picture control (window class PCTRL): shows a bitmap file at its
// top-left corner inside a black frame; without a file, or when the file
// cannot be loaded, the area is white. Message 1141 (0x475) sets the path
// (lparam a const char*, 0 clears it). A picture control can take the
// place of any static control of a dialog, with its position and text.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <string>
#include <string_view>

#include "ui/kit/window.h"

namespace dm::ui {

// Pixel data larger than this is not loaded.
constexpr std::size_t bitmap_data_limit = 60000;

// Loads a bitmap file: it must start with the 14-byte file header ("BM")
// and a 40-byte information header; below 24 bits per pixel a colour
// table of the stated number of colours (2 to the bit count when 0)
// follows; the pixel data, from the header's offset to the end of the
// file, is at most 60000 bytes. A null image on any failure.
QImage load_bitmap_file(std::string_view path);

class PictureControl : public QWidget {
    Q_OBJECT
public:
    PictureControl(int id, QWidget* parent);
    ~PictureControl() override;

    handle window() const { return handle_; }
    void set_path(const std::string& path);
    const std::string& path() const { return path_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    long pctrl_proc(handle h, unsigned msg, wparam w, lparam l);
    handle handle_ = no_window;
    std::string path_;
};

// Puts a picture control in place of a static control (same position and
// number; its text, when any, is the bitmap file to show). nullptr
// without a control.
PictureControl* replace_with_picture(QWidget* control);

}  // namespace dm::ui
