// dmtool docs: the manual pages windmail(1) and dmtool(1) and the bash
// completion of dmtool, made from the same tables `windmail --help` and
// `dmtool --help` print, so that none of them can drift from the others.
// The build runs it to make the installed files.
#include <cstdio>
#include <string>

#include "command.h"
#include "platform/safe_file.h"
#include "startup/switch_help.h"

namespace dmtool {
namespace {

// Text for roff: backslashes and hyphens escaped, and a line that would
// begin with "." or "'" (a request) protected.
std::string roff(const std::string& text) {
    // Expects a single line of text, since only its first character is checked for a request. As
    // an example, "-T" becomes "\-T".
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    // Comes after the loop because the loop would turn the backslash of "\&" into "\e". The "\&"
    // prints nothing but keeps the dot or quote from being first on the line.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

const char* const header = ".\\\" Made by \"dmtool docs\" from the program's own option tables.\n";

// Shared by both pages so that their file lists agree. The text is roff already, escaped by hand,
// and must not pass through roff(), which would escape its backslashes again. It opens with a
// request, so whatever is put before it has to end in a line break.
const char* const common_files =
    ".SH FILES\n"
    ".TP\n.I ~/.config/dovrel\\-mail/WIN.INI\n"
    "The user's profile: window places, the desktop, column widths.\n"
    ".TP\n.I ~/.config/dovrel\\-mail/DMAIL.CFG\n"
    "A single user's mailbox configuration, written by the first\\-run setup when the program directory "
    "is not the user's to write.\n"
    ".TP\n.I /etc/dovrel\\-mail/\n"
    "The installation's configuration: DMAIL.CFG for several users (see \\fBdmtool admin init\\fR), "
    "DMDFLTS.INI (site defaults), DMSYSTEM.INI.\n"
    ".TP\n.I /usr/lib/dovrel\\-mail/\n"
    "The program directory: the resource file WINDMAIL.DAT, the string table WINDMSTR.DAT, the character "
    "set files and the modules.\n";

// Joins fixed roff text with one entry for each switch in the program's table. Hyphens and
// backslashes in the fixed parts are escaped by hand; new text added there needs the same care.
std::string windmail_page() {
    std::string s = header;
    s += ".TH WINDMAIL 1 \"\" \"Dovrel Mail\" \"User Commands\"\n"
         ".SH NAME\nwindmail \\- Dovrel Mail, a desktop mail client\n"
         ".SH SYNOPSIS\n.B windmail\n[\\fISWITCH\\fR [\\fIARGUMENT\\fR]]... [\\fB\\-\\-open\\fR \\fITARGET\\fR | \\fBmailto:\\fR\\fILINK\\fR | \\fIFILE\\fR\\fB.eml\\fR]\n"
         ".SH DESCRIPTION\n"
         "\\fBwindmail\\fR reads, files and writes mail in folders of its own, delivers mail to the other "
         "users of its installation as files in their mailbox directories, and fetches and sends "
         "Internet mail over POP3 and SMTP. Without switches it opens its main window on the user's "
         "mailbox; on the first start it asks where the mailbox is to live.\n"
         ".PP\nSwitches begin with \\fB\\-\\fR or \\fB/\\fR and case is ignored; a switch that takes an "
         "argument takes the next word.\n"
         ".SH OPTIONS\n";
    // Each entry is a .TP request, a line with the switch in bold, and the description as the
    // indented paragraph. The line break between the last two is what ends the tag.
    for (const auto& sw : dm::windmail_switches()) {
        s += ".TP\n\\fB" + roff(sw.name) + "\\fR";
        // An empty string means that the switch takes no argument. The pointer itself must not be
        // null, because its first character is read.
        if (*sw.argument) s += std::string(" \\fI") + sw.argument + "\\fR";
        s += "\n" + roff(sw.text) + "\n";
    }
    s += ".SH EXIT STATUS\n"
         "0 when the program ended in order (also when the user stopped the first\\-run setup), 1 when it "
         "could not run or refused the user (a missing resource file, an untrusted configuration, a user who "
         "is not listed, no display), 2 for a command line it could not read. With \\fB\\-T\\fR, 0 only when "
         "every address was delivered to or queued.\n";
    s += common_files;
    s += ".SH EXAMPLES\n"
         ".TP\n.B windmail\nOpen the main window.\n"
         ".TP\n.B windmail 'mailto:ann@example.org?subject=Lunch&body=Noon%3F'\n"
         "Open a new message to ann@example.org, in the copy of the program already running when there is one.\n"
         ".TP\n.B windmail \\-T ann \\-S \"Minutes\" \\-F minutes.txt\n"
         "Send minutes.txt to the user ann of the installation and end.\n"
         ".SH SEE ALSO\n.BR dmtool (1)\n";
    return s;
}

// Built like windmail_page, but from the command registry. The page therefore covers the commands
// linked into this executable, docs itself included, and a new command appears as soon as it
// registers.
std::string dmtool_page() {
    std::string s = header;
    s += ".TH DMTOOL 1 \"\" \"Dovrel Mail\" \"User Commands\"\n"
         ".SH NAME\ndmtool \\- work on Dovrel Mail folders, mail and settings from the command line\n"
         ".SH SYNOPSIS\n.B dmtool\n\\fICOMMAND\\fR [\\fIARGUMENTS\\fR]...\n"
         ".br\n.B dmtool\n\\fICOMMAND\\fR \\fB\\-\\-help\\fR\n"
         ".SH DESCRIPTION\n"
         "\\fBdmtool\\fR is the command\\-line companion of \\fBwindmail\\fR(1): it uses the same code on the "
         "same files, for scripts, migration and repairs. It finds the program directory beside its own "
         "executable, or in \\fBDM_PROGRAM_DIR\\fR.\n"
         ".SH COMMANDS\n";
    for (const auto& c : registered_commands()) {
        s += ".TP\n\\fB" + roff(c.name) + "\\fR";
        if (*c.usage) s += " \\fI" + roff(c.usage) + "\\fR";
        s += "\n" + roff(c.summary) + "\n";
    }
    s += ".SH EXIT STATUS\n"
         "0 on success; 1 on a failure, whose reason is printed on standard error; 2 for wrong usage.\n";
    s += ".SH ENVIRONMENT\n.TP\n.B DM_PROGRAM_DIR\nThe program directory, instead of the executable's own.\n";
    s += common_files;
    s += ".SH EXAMPLES\n"
         ".TP\n.B dmtool list ~/DovrelMail/MAIN.DMM\nList the messages of a folder.\n"
         ".TP\n.B dmtool import\\-mbox ~/old.mbox ~/DovrelMail/OLD.DMM\nBring a mailbox of another program in.\n"
         ".TP\n.B dmtool check ~/DovrelMail/MAIN.DMM\nCheck that a folder's index and messages agree.\n"
         ".SH SEE ALSO\n.BR windmail (1)\n";
    return s;
}

std::string completion() {
    std::string names;
    // Puts a blank before each name but the first, so "abook" and "admin" give "abook admin".
    for (const auto& c : registered_commands()) names += std::string(names.empty() ? "" : " ") + c.name;
    // The script offers command names and --help for the first word and file names for later ones.
    // The names land inside a double-quoted shell string that compgen splits at blanks, so a
    // command name must hold no blank, quote or dollar sign.
    return "# bash completion for dmtool, made by \"dmtool docs\" from its command list.\n"
           "_dmtool() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
           "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
           "        COMPREPLY=($(compgen -W \"" + names + " --help\" -- \"$cur\"))\n"
           "    else\n"
           "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "    fi\n"
           "}\n"
           "complete -o filenames -F _dmtool dmtool\n";
}

// The first word chooses the text and an optional second one names the output file. The text is
// complete before any output starts, so an unknown first word writes nothing.
int run(const args& a) {
    if (a.empty() || a.size() > 2) return usage("docs");
    std::string text;
    if (a[0] == "windmail.1") text = windmail_page();
    else if (a[0] == "dmtool.1") text = dmtool_page();
    else if (a[0] == "bash-completion") text = completion();
    else return usage("docs");
    if (a.size() == 2) {
        // Mode 0644 lets every user read the file, as an installed manual page or completion
        // needs.
        if (!dm::write_file_atomic(a[1], text, 0644)) return fail("cannot write " + a[1]);
        return 0;
    }
    std::fputs(text.c_str(), stdout);
    // fputs may only fill the buffer, so a full disk can show up as late as the flush; ferror also
    // catches an error from an earlier write. Without both, a build that redirects the output
    // could take a cut-off page for a good one.
    return std::fflush(stdout) != 0 || std::ferror(stdout) ? fail("cannot write the text") : 0;
}

// These strings also feed dmtool_page and completion, so a change here changes the generated page,
// and a new name the completion too.
dmtool::registration reg({"docs", "windmail.1|dmtool.1|bash-completion [OUT]",
                          "print (or write to OUT) a manual page or the bash completion, made from the "
                          "programs' option tables",
                          run});

}  // namespace
}  // namespace dmtool
