// Signatures: up to nine named sets, each with one text file per transport
// in the home mailbox directory, so that the text may differ by how the
// message travels:
//
//   transport       set 1          set n (2-9)
//   0 local         LOCALSIG.DMS   LOCALSIn.DMS
//   1 MHS           MHSSIG.DMS     MHSSIGn.DMS
//   2 Internet      INETSIG.DMS    INETSIGn.DMS
//
// A missing file means no signature for that transport. "~!" in a
// signature is replaced by a random quotation from RQUOTES.DMS (a resource
// container whose items are the quotations). The sets' names are the lines
// of SIGNAMES.DM; a missing line gives "Signature set %d".
//
// Failures: files that cannot be written, and names that cannot be kept,
// are reported to the user here (error boxes); the caller only learns
// whether it worked.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mime/stream.h"

namespace dm {

constexpr int signature_sets = 9;
constexpr int transport_local = 0;
constexpr int transport_mhs = 1;
constexpr int transport_internet = 2;

constexpr std::string_view signature_names_file = "SIGNAMES.DM";
constexpr std::string_view quotations_file = "RQUOTES.DMS";
// The selection list shows this much of a name.
constexpr std::size_t signature_list_name = 49;

// "LOCALSIG.DMS" ... for a transport and a 0-based set.
std::string signature_file_name(int transport, int set);

// The signature text for a transport and set (0-based), with "~!"
// replaced, in the ANSI set the message text is written in (the files hold
// OEM text); nullopt when the set has no file for the transport.
std::optional<std::string> signature_text(int transport, int set);

// Writes it to out; a negative set writes nothing. False after a failed
// write.
bool append_signature(byte_sink& out, int transport, int set);

// A signature file as stored (OEM, "~!" left as it is), for editing;
// nullopt when there is none.
std::optional<std::string> signature_file_text(int transport, int set);
// Stores it in one step; an empty text removes the file (no signature for
// that transport). False (reported) when it cannot be written.
bool save_signature_file(int transport, int set, std::string_view text);

// A random quotation of RQUOTES.DMS (empty when there is none); pick
// chooses the item from the number of entries (for tests).
std::string random_quotation(unsigned pick);

// The name of set n (1-9).
std::string signature_name(int set);
// Rewrites SIGNAMES.DM with name at set n (1-9), the others kept; false
// (reported) when it cannot be written, or the name holds a line break.
bool set_signature_name(int set, std::string_view name);

}  // namespace dm
