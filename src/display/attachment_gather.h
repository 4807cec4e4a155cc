// Finding the attachments of a stored message: files delivered beside it
// (X-FILE), uuencoded data (X-DMUUE) and BinHex data (X-BINHEX) in its body,
// described by X-FINFO and X-ENCLOSURE-INFO headers, and, when the headers
// ask for it or say nothing, uuencode "begin" lines and BinHex banners found
// by reading the body. MHS messages (first line "SMF-71" or first byte
// 0x03) list their attachments from the MHS attachment headers instead.
//
// Everything here is read from a message, that is from a stranger: names
// are kept as sent, and only safe_file_name and the extraction code decide
// what they may become on disk.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parse/text_source.h"

namespace dm {

// Marks of an attachment record.
constexpr unsigned attach_delivered_file = 0x1;  // a file beside the message
constexpr unsigned attach_uuencoded = 0x2;
constexpr unsigned attach_binhex = 0x4;
constexpr unsigned attach_in_body = 0x8;  // data_position is valid

// Originating systems of a description header.
constexpr int attach_system_mac = 1;
constexpr int attach_system_dos = 2;

// Widths of the record's texts (NUL included), as the program stores them.
constexpr std::size_t attach_path_width = 64;
constexpr std::size_t attach_name_width = 32;
constexpr std::size_t attach_type_width = 32;
// A message lists at most this many attachments; more places in its body
// are not looked at.
constexpr std::size_t max_gathered_attachments = 512;

struct attachment_record {
    std::string path;       // delivered file: its path; otherwise the name
    std::string name;       // the file name as sent
    unsigned marks = 0;
    int system = 0;         // attach_system_mac, attach_system_dos or 0
    std::string mac_type;   // four characters, or empty
    std::string mac_creator;
    long number = 0;        // the description's number field
    std::string type_text;  // "%s/%s" for MIME parts; empty shows "Unknown"
    std::uint64_t data_position = 0;  // offset of the encoded data's first line

    bool in_body() const { return (marks & attach_in_body) != 0; }
};

// Where the gathering looks for delivered files: the new-mail directory
// for messages of the new-mail folder, the home mailbox directory
// otherwise.
struct gather_place {
    std::string attachment_dir;
};

// Gathers the attachments of the message read from in's position (its
// first header line). Data positions are offsets as in.tell() reports
// them. An MHS message gathers from its MHS attachment headers.
std::vector<attachment_record> gather_attachments(text_source& in, const gather_place& where);

// The description header's value ("MAC","name","TYPE","CREA",7,text):
// fills what it holds into r; false when it holds no usable name.
bool parse_file_info(std::string_view value, attachment_record& r);

// True for the start of a BinHex banner line (uuencoded data starts where
// is_uuencode_begin of mime/uuencode.h says).
bool is_binhex_banner(std::string_view line);

}  // namespace dm
