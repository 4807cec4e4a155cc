// Address book entries to and from vCard files (.vcf, versions 2.1, 3.0
// and 4.0 on reading, 3.0 on writing), as other mail programs exchange
// them. Reading unfolds continued lines, decodes quoted-printable values
// and their soft line breaks, takes UTF-8 (or, failing that, ANSI) text
// and undoes the backslash escapes.
//
// A card with several e-mail addresses becomes one entry per address, all
// with the card's name, so alias lookup offers the user the choice; on
// writing, neighbouring entries that differ only in their address become
// one card again.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "addressing/book_records.h"

namespace dm {

// The entries of every card in text (fields cut to their widths, OEM).
// Cards without a name or an address are skipped and counted in skipped.
std::vector<book_entry> parse_vcards(std::string_view text, int* skipped = nullptr);

// The entries as vCard 3.0 cards in UTF-8, lines folded at 75 octets.
std::string format_vcards(const std::vector<book_entry>& entries);

}  // namespace dm
