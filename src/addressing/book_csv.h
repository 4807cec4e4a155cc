// Address book entries to and from CSV files with a header line (RFC 4180
// quoting, UTF-8, comma or semicolon separated), as spreadsheets and other
// mail programs write them. Columns are found by their header names; the
// common names other programs use ("Display Name", "First Name" and "Last
// Name", "Primary Email", "Organization", "Work Phone", ...) count too, and
// unknown columns are ignored.
//
// Failures: returned; the caller reports them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addressing/book_records.h"

namespace dm {

// The entries of the file, or nullopt with the reason when it has no
// header naming a name or an e-mail column. Rows with neither are skipped.
std::optional<std::vector<book_entry>> parse_csv(std::string_view text, std::string& problem);

// A header line "Name,Company,Key,Street,Post,Phone,Fax,Notes,E-mail,Picture"
// and one row per entry, CR LF line ends.
std::string format_csv(const std::vector<book_entry>& entries);

}  // namespace dm
