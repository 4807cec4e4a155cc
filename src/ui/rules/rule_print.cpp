/*
 * Connects the rule engine to a printer. The installed hook asks the factory for a printer on each
 * call and hands the message's stored text to the program's print path.
 */
#include "ui/rules/rule_print.h"

#include "rules/rule_engine.h"
#include "store/message_ops.h"
#include "ui/kit/print_text.h"
#include "ui/kit/message_box.h"

namespace dm::ui {

bool print_message_text(const message_summary& s, int folder, QPrinter& printer) {
    auto text = message_text(s, folder);
    if (!text) return false;
    print_job job;
    job.text = std::move(*text);
    job.title = std::string(s.subject.view());
    job.oem = false;  // message text is in the ANSI set
    return print_text(printer, job, dialog_owner());
}

void install_rule_printing(rule_printer printer) {
    if (!printer) printer = [] { return std::make_unique<QPrinter>(QPrinter::HighResolution); };
    rule_hooks hooks;
    hooks.print = [printer](const message_summary& s, int folder) {
        // The hook owns this printer for one message; when the factory returns null, nothing is
        // printed and nothing is reported.
        std::unique_ptr<QPrinter> p = printer();
        if (p) (void)print_message_text(s, folder, *p);  // the print path reports its failures
    };
    set_rule_hooks(std::move(hooks));
}

}  // namespace dm::ui
