// The colour chooser CLR: the display colours 0-14 of messages (0 the
// default, 1 red ... 14 grey; folder window command 260, and the rules'
// "Set colour" action).
#pragma once

#include <QDialog>
#include <optional>

namespace dm::ui {

constexpr int colour_count = 15;

class ColourDialog : public QDialog {
public:
    ColourDialog(int current, QWidget* parent = nullptr);
    int colour() const;
};

// The chosen colour, or nullopt when cancelled.
std::optional<int> choose_colour(int current, QWidget* parent = nullptr);

}  // namespace dm::ui
