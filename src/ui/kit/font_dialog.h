// The font selection dialog SELFONT ("Font Selector"): the faces the
// system offers in "Face" (101), the sizes of the chosen face in "Size"
// (102), "Bold" (103) and "Italic" (104), and a sample (105) in a font
// made from the working copy after every change. fonts.h's font_select
// runs it.
#pragma once

#include <QDialog>
#include <vector>

#include "startup/settings.h"

class QComboBox;
class QListWidget;
class QCheckBox;
class QLabel;

namespace dm::ui {

class FontDialog : public QDialog {
    Q_OBJECT
public:
    // printer: heights are twentieths of a point, shown divided by 20.
    FontDialog(const font_description& d, bool printer, QWidget* parent = nullptr);

    const font_description& working() const { return work_; }
    // The sizes offered for scalable faces.
    static const std::vector<int>& scalable_sizes();

private:
    void face_changed();
    void size_typed(const QString& text);
    void update_sample();
    int shown_size() const;

    font_description work_;
    bool printer_;
    bool filling_ = false;
    QListWidget* faces_;
    QComboBox* sizes_;
    QCheckBox* bold_;
    QCheckBox* italic_;
    QLabel* sample_;
};

}  // namespace dm::ui
