// Numbers of the resource file's messages and string-table texts that the
// message store shows. These numbers are the resource file's: never
// renumber them.
//
// Failures: none; nothing here reads, writes or fails.
#pragma once

namespace dm {

// Messages (error, warning and question boxes).
constexpr int msg_message_unreadable = 9;
constexpr int msg_compress_index_open = 10;
constexpr int msg_compress_file_open = 11;
constexpr int msg_folder_close_failed = 12;
constexpr int msg_parcel_copy_failed = 13;
constexpr int msg_message_not_stored = 14;
constexpr int msg_bad_message = 15;
constexpr int msg_status_not_saved = 16;
constexpr int msg_folder_is_open = 45;
constexpr int msg_rebuild_index_create = 181;
constexpr int msg_rebuild_done = 182;
constexpr int msg_rebuild_unreadable = 183;
constexpr int msg_rename_failed = 192;
constexpr int msg_compress_while_open = 270;
constexpr int msg_folder_inconsistent = 271;
constexpr int msg_folder_too_large = 272;
constexpr int msg_copied_not_removed = 274;
constexpr int msg_decrypt_impossible = 275;
constexpr int msg_busy_with_folder = 953;  // a long operation works on the folder

// The list of check_folder's texts, one per code (code -2 is entry 2).
constexpr int list_check_texts = 269;

// Why warning 15 could not summarise a message: entries of list 273.
constexpr int list_bad_message_reasons = 273;
enum bad_message_reason : int {
    reason_no_sender = 0,
    reason_cut_short = 1,
    reason_name_too_long = 2,
    reason_not_regular = 3,
    reason_unopenable = 4,
};

// String-table texts.
constexpr int str_main_folder = 3;
constexpr int str_bad_message = 4;
constexpr int str_deleted_messages = 5;
constexpr int str_new_mail_folder = 15;
constexpr int str_messages_loaded = 82;  // "%d messages loaded..."
constexpr int str_saving_status = 96;
constexpr int str_checking_folder = 102;

}  // namespace dm
