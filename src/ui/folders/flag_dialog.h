// The message flags dialog FLAG ("Message Flags", edit_flags_proc; folder
// window command 199): seventeen check boxes 101-117, one per status bit
// in the order of message_flag_bits. OK sets the bit of every ticked box
// and clears that of every other one, keeping the bits the dialog does not
// show; Cancel changes nothing.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class QCheckBox;
namespace Ui {
class FLAG;
}

namespace dm::ui {

constexpr std::array<std::uint32_t, 17> message_flag_bits = {
    0x1,       0x2,       0x4,       0x10,      0x80,       0x20000,    0x80000,   0x100000, 0x200000,
    0x400000,  0x800000,  0x1000000, 0x2000000, 0x4000000, 0x8000000, 0x10000000, 0x20000000};

class FlagDialog : public QDialog {
public:
    FlagDialog(std::uint32_t flags, QWidget* parent = nullptr);
    ~FlagDialog() override;
    // The flags with the boxes' bits applied.
    std::uint32_t flags() const;

private:
    std::unique_ptr<Ui::FLAG> ui_;
    // The boxes in the order of message_flag_bits.
    std::array<QCheckBox*, message_flag_bits.size()> boxes_{};
    std::uint32_t original_;
};

// Runs the dialog over flags; the new flags for OK, nullopt for Cancel.
std::optional<std::uint32_t> edit_flags(std::uint32_t flags, QWidget* parent = nullptr);

}  // namespace dm::ui
