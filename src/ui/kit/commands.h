// Command numbers of the main window's menu (menu FRAME). Extension modules
// and the button panel send them as msg_command, so they are fixed.
#pragma once

namespace dm::ui {

constexpr int cmd_specific_help = 10;
constexpr int cmd_using_help = 11;
constexpr int cmd_help_index = 12;
constexpr int cmd_troubleshooting = 13;
constexpr int cmd_technical_support = 14;
constexpr int cmd_help_drag_drop = 16;
constexpr int cmd_help_command_line = 17;
constexpr int cmd_help_etiquette = 18;
constexpr int cmd_glossary = 75;
constexpr int cmd_new_message = 101;
constexpr int cmd_read_new_mail = 102;
constexpr int cmd_mail_folders = 103;
constexpr int cmd_open_saved_message = 106;
constexpr int cmd_print = 107;
constexpr int cmd_printer_setup = 109;
constexpr int cmd_rules_folder_opened = 110;
constexpr int cmd_exit = 111;
constexpr int cmd_copy_self_rules = 112;
constexpr int cmd_general_rules = 113;
constexpr int cmd_rules_folder_closed = 115;
constexpr int cmd_general_settings = 121;
constexpr int cmd_mhs_settings = 122;
constexpr int cmd_home_mailbox = 124;
constexpr int cmd_extended_features = 125;
constexpr int cmd_select_all = 136;
constexpr int cmd_file_servers = 138;
constexpr int cmd_local_users = 141;
constexpr int cmd_address_books = 142;
constexpr int cmd_distribution_lists = 143;
constexpr int cmd_button_panel_settings = 158;
constexpr int cmd_advanced_settings = 175;
constexpr int cmd_noticeboards = 179;
constexpr int cmd_extensions_manager = 185;
constexpr int cmd_delivery_queue = 187;
constexpr int cmd_check_and_send = 189;
constexpr int cmd_viewers = 190;
constexpr int cmd_quick_folders = 197;
constexpr int cmd_about = 201;
constexpr int cmd_internet_settings = 210;
constexpr int cmd_check_pop3 = 211;
constexpr int cmd_send_queued = 212;
constexpr int cmd_mhs_directory = 240;
constexpr int cmd_logged_in_users = 241;
constexpr int cmd_signature_first = 250;  // 250-258: signature sets 1-9
constexpr int cmd_signature_last = 258;
constexpr int cmd_enter_offline = 320;
constexpr int cmd_leave_offline = 321;
constexpr int cmd_user_management = 322;
constexpr int cmd_extension_first = 450;  // 450-499: extensions by position
constexpr int cmd_extension_last = 499;
constexpr int cmd_tile = 500;
constexpr int cmd_cascade = 501;
constexpr int cmd_arrange_icons = 502;
constexpr int cmd_button_panel = 503;
constexpr int cmd_first_child = 504;  // 504 and up: the MDI window list

// Commands of a folder window (its buttons, keys and menu FOLDER).
constexpr int cmd_folder_open = 200;
constexpr int cmd_folder_reply = 201;
constexpr int cmd_folder_forward = 202;
constexpr int cmd_folder_move = 203;
constexpr int cmd_folder_copy = 204;
constexpr int cmd_folder_delete = 205;
constexpr int cmd_folder_attachments = 207;
// Reply to every addressee of the message without the reply dialog
// (folder and reader menus).
constexpr int cmd_reply_all = 218;
constexpr int cmd_caption_sender = 40;   // the column captions (GSBN)
constexpr int cmd_caption_subject = 41;
constexpr int cmd_caption_date = 42;
constexpr int cmd_apply_rule_set = 114;
constexpr int cmd_find = 146;
constexpr int cmd_find_again = 147;
constexpr int cmd_extract = 154;
constexpr int cmd_mark_unread = 156;
constexpr int cmd_uudecode = 160;
constexpr int cmd_unbinhex = 161;
constexpr int cmd_delete_expired = 165;
constexpr int cmd_annotation = 180;
constexpr int cmd_verify_signature = 181;
constexpr int cmd_key_management = 182;
constexpr int cmd_delete_annotation = 186;
constexpr int cmd_unread_first = 198;
constexpr int cmd_message_flags = 199;
constexpr int cmd_add_sender_to_list = 242;
constexpr int cmd_remove_sender_from_list = 243;
constexpr int cmd_mark_read = 244;
constexpr int cmd_set_colour = 260;
constexpr int cmd_sort_first = 270;  // 270-275: sort orders 0-5
constexpr int cmd_sort_last = 275;
constexpr int cmd_folder_font = 299;
constexpr int cmd_quick_first = 311;  // 311-316: quick folders 1-6
constexpr int cmd_quick_last = 316;

// Commands of a reader window (menu READER) besides those it shares with
// folder windows above (146, 147, 154, 160, 161, 180-182, 186, 242, 243,
// 311-316) and the main window (107, 136).
constexpr int cmd_copy = 133;
constexpr int cmd_save_window_size = 150;
constexpr int cmd_show_all_headers = 153;
constexpr int cmd_wrap_long_lines = 169;
constexpr int cmd_speak = 297;
constexpr int cmd_reader_font = 299;

}  // namespace dm::ui
