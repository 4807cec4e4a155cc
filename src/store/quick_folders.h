// Quick folders: six folders chosen by the user (settings field 82) into
// which the selected messages of a folder window are moved or copied with
// one key. Each slot holds a folder file name, whether it lies in the
// shared directory of folders, and its mode (0 move, 1 copy). Field 83
// lets the digit keys act without Ctrl in folder windows.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <string>

namespace dm {

constexpr std::uint8_t quick_mode_move = 0;
constexpr std::uint8_t quick_mode_copy = 1;
constexpr std::uint8_t quick_without_ctrl = 0x1;  // field 83

// The path of quick folder n (0-5), empty when the slot is undefined.
std::string quick_folder_path(int n);
// The title of quick folder n's folder, or an empty text.
std::string quick_folder_title(int n);
// Whether the digit keys act without Ctrl (field 83).
[[nodiscard]] bool quick_keys_without_ctrl();

}  // namespace dm
