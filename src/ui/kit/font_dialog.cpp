#include "ui/kit/font_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ui/kit/ansi_text.h"
#include "ui/kit/fonts.h"
#include "ui/kit/window.h"
#include "ui_SELFONT.h"

namespace dm::ui {
namespace {

constexpr int smallest_size = 6;
const QString system_face = QStringLiteral("System");

}  // namespace

const std::vector<int>& FontDialog::scalable_sizes() {
    static const std::vector<int> s = {7, 8, 10, 12, 14, 16, 20, 24, 30, 36, 40, 48};
    return s;
}

FontDialog::FontDialog(const font_description& d, bool printer, QWidget* parent)
    : QDialog(parent), work_(d), printer_(printer) {
    Ui::SELFONT form;
    form.setupUi(this);
    faces_ = form.id_101;
    sizes_ = form.id_102;
    bold_ = form.id_103;
    italic_ = form.id_104;
    sample_ = form.id_105;
    sizes_->setValidator(nullptr);

    // Every face the system offers, and "System" for the desktop's own.
    filling_ = true;
    faces_->addItem(system_face);
    for (const QString& f : QFontDatabase::families()) faces_->addItem(f);
    QString face = work_.face.empty() ? system_face : from_ansi(work_.face);
    auto found = faces_->findItems(face, Qt::MatchFixedString);
    if (found.isEmpty()) {
        // A face this system lacks stays selectable as it is.
        faces_->addItem(face);
        found = faces_->findItems(face, Qt::MatchFixedString);
    }
    faces_->setCurrentItem(found.first());
    bold_->setChecked(work_.style & 0x01);
    italic_->setChecked(work_.style & 0x02);
    filling_ = false;
    face_changed();

    connect(faces_, &QListWidget::currentRowChanged, this, [this] { face_changed(); });
    connect(sizes_, &QComboBox::currentTextChanged, this, [this](const QString& t) { size_typed(t); });
    connect(bold_, &QCheckBox::toggled, this, [this](bool on) {
        work_.style = static_cast<std::uint8_t>(on ? work_.style | 0x01 : work_.style & ~0x01);
        update_sample();
    });
    connect(italic_, &QCheckBox::toggled, this, [this](bool on) {
        work_.style = static_cast<std::uint8_t>(on ? work_.style | 0x02 : work_.style & ~0x02);
        update_sample();
    });
    connect(form.id_1, &QPushButton::clicked, this, &QDialog::accept);
    connect(form.id_2, &QPushButton::clicked, this, &QDialog::reject);
}

int FontDialog::shown_size() const {
    int h = work_.height < 0 ? -work_.height : work_.height;
    return printer_ ? h / 20 : h;
}

void FontDialog::face_changed() {
    QListWidgetItem* item = faces_->currentItem();
    if (!item) return;
    QString face = item->text();
    work_.face = face == system_face ? std::string("System") : to_ansi(face);

    // Scalable faces offer the fixed list, bitmap faces their own sizes.
    QString family = face == system_face
                         ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()
                         : face;
    std::vector<int> list;
    if (QFontDatabase::isSmoothlyScalable(family) || QFontDatabase::isScalable(family)) {
        list = scalable_sizes();
    } else {
        for (int s : QFontDatabase::pointSizes(family)) list.push_back(s);
        if (list.empty()) list = scalable_sizes();
    }
    // The face decides the fixed-pitch and OEM flags.
    std::uint8_t style = work_.style & ~(0x04 | 0x08);
    // The terminal faces of the OEM set are fixed-pitch even where this
    // system has no such face and substitutes another.
    if (face_is_oem(family)) style |= 0x04 | 0x08;
    if (QFontDatabase::isFixedPitch(family)) style |= 0x04;
    work_.style = style;

    filling_ = true;
    sizes_->clear();
    for (int s : list) sizes_->addItem(QString::number(s));
    QString want = QString::number(shown_size());
    int at = sizes_->findText(want);
    if (at >= 0)
        sizes_->setCurrentIndex(at);
    else
        sizes_->setEditText(want);
    filling_ = false;
    update_sample();
}

void FontDialog::size_typed(const QString& text) {
    if (filling_) return;
    bool ok = false;
    int n = text.trimmed().toInt(&ok);
    if (!ok || n < smallest_size) return;  // too small: the previous size stays
    work_.height = static_cast<std::int16_t>(printer_ ? n * 20 : n);
    update_sample();
}

void FontDialog::update_sample() {
    if (filling_) return;
    QFont f = font_create(work_);
    // Printer heights are twentieths of a point; the sample shows their size.
    if (printer_ && work_.height != 0) f.setPointSize(shown_size() > 0 ? shown_size() : 1);
    sample_->setFont(f);
}

}  // namespace dm::ui
