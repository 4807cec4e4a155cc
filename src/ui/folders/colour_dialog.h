// The colour chooser CLR: the display colours 0-14 of messages (0 the
// default, 1 red ... 14 grey; folder window command 260, and the rules'
// "Set colour" action).
#pragma once

#include <QDialog>
#include <array>
#include <memory>
#include <optional>

class QRadioButton;
namespace Ui {
class CLR;
}

namespace dm::ui {

constexpr int colour_count = 15;

class ColourDialog : public QDialog {
public:
    ColourDialog(int current, QWidget* parent = nullptr);
    ~ColourDialog() override;
    int colour() const;

private:
    std::unique_ptr<Ui::CLR> ui_;
    std::array<QRadioButton*, colour_count> buttons_{};  // by colour number
};

// The chosen colour, or nullopt when cancelled.
std::optional<int> choose_colour(int current, QWidget* parent = nullptr);

}  // namespace dm::ui
