// The rules' "Print" action: the message's text, header and body as
// stored, printed without asking through the program's print path, on
// the desktop's default printer.
//
// Failures: a message that cannot be read is skipped; a printer that
// cannot be opened is reported by the print path (error 21).
#pragma once

#include <QPrinter>
#include <functional>
#include <memory>

#include "parse/message_summary.h"

namespace dm::ui {

// Prints the stored text of the message on printer; false when it could
// not be read or printed.
bool print_message_text(const message_summary& s, int folder, QPrinter& printer);

// Where the rules print: the default printer unless a test names another.
using rule_printer = std::function<std::unique_ptr<QPrinter>()>;
// Fills the rule engine's print hook.
void install_rule_printing(rule_printer printer = {});

}  // namespace dm::ui
