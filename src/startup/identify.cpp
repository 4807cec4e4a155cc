/*
 * Works out whose mail the program handles and where it lies, and writes the answer into the
 * shared identity, mailbox configuration, settings and program state. identify_user leads: without
 * a network module it reads the configuration file, running setup when there is none, and derives
 * name and directories from it; otherwise the network hook reads the user's details. The user's
 * settings are loaded next and can replace the home directory, which is then checked and, if the
 * user agrees, created. The configuration name must be set beforehand, since the paths to that
 * file are built from it. Disk checks come last, on the final directories.
 */
#include "startup/identify.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/coding.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/library.h"
#include "platform/profile.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "startup/settings_internet.h"
#include "startup/settings_items.h"
#include "startup/shutdown.h"
#include "startup/startup.h"
#include "startup/system_config.h"
#include "startup/template.h"
#include "startup/user_db.h"
#include "platform/unique_fd.h"

namespace dm {
namespace {

// The identity record's user-name field holds 48 bytes.
constexpr std::size_t user_name_capacity = 47;

// The static inside the function is built on first use, so the name is ready whenever it is asked
// for. The reference lets set_config_name write to the same string.
std::string& configured_name() {
    static std::string name = default_config_name;
    return name;
}

std::string expand_for_user(std::string_view tmpl, std::string_view user) {
    template_values v = user_template_values();
    v.user_name = std::string(user);
    return to_slashes(expand_template(tmpl, v));
}

// A lone "/" is kept. Without this step "/mail/box/" and "/mail/box" would compare as different
// directories in create_home_directory.
std::string strip_trailing_separators(std::string p) {
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    return p;
}

// The configuration file's bytes: 202 from offset 0 and 120 from 512 are
// all that is read, so nothing past 632 bytes matters.
std::optional<std::string> read_config_bytes(const std::string& path) {
    unique_fd fd = open_fd(path, O_RDONLY);
    if (!fd) return std::nullopt;
    std::string bytes(config_mhs_offset + config_mhs_size, '\0');
    std::size_t got = 0;
    // One read may return fewer bytes than asked for, so it repeats until the buffer is full or
    // the file ends. An error on the way counts as the end, and the bytes read so far are kept.
    while (got < bytes.size()) {
        ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Cuts the zero filling away so that the decoder sees how much was really read. An empty file
    // gives an empty string, not nullopt, and so does not start setup.
    bytes.resize(got);
    return bytes;
}

// Where the user name comes from, once the configuration is read.
std::optional<std::string> find_user_name(startup_ui& ui, const mailbox_config& cfg) {
    // The sources are tried in a fixed order: network library, environment, profile, then the
    // user. An empty name counts as none and passes to the next source.
    if (auto* net = hooks().network)
        if (auto name = net->library_user_name(); name && !name->empty()) return name;
    if (const char* env = std::getenv("DMUSER"); env && *env) return std::string(env);
    if (auto name = profile_read("WinDMail", "User"); name && !name->empty()) return name;
    // Saving is offered only when the configuration has its network flag; the flag is tested again
    // before the profile is written.
    bool save_allowed = (cfg.flags & config_network) != 0;
    auto answer = ui.ask_user_name(false, save_allowed, user_name_capacity);
    if (!answer || answer->name.empty()) return std::nullopt;
    // The name is only remembered for next time: a profile that cannot be
    // written asks again then.
    if (answer->save_in_profile && save_allowed) (void)profile_write("WinDMail", "User", answer->name);
    return answer->name;
}

// A missing home directory, when the user asks for it: a drop box when it
// is also the new-mail directory of a multi-user installation, private
// otherwise.
bool create_home_directory(const std::string& home) {
    const network_identity& id = identity();
    // With a network module the installation always counts as shared; without one the
    // configuration decides.
    bool shared = !program().module_less || mailbox_configuration().multi_user();
    if (shared && strip_trailing_separators(home) == strip_trailing_separators(id.newmail_dir)) {
        std::string parent = directory_part(home);
        // Missing parents get mode 0755 so that other users can pass through them to reach the
        // drop box. A private home, below, is made with 0700 for its owner alone.
        if (!parent.empty() && !is_directory(parent) && !make_directories(parent, 0755)) return false;
        return make_mailbox_directory(home, id.user_name) != mailbox_made::failed;
    }
    return make_directories(home, 0700);
}

}  // namespace

void set_config_name(std::string name) {
    configured_name() = name.empty() ? std::string(default_config_name) : std::move(name);
}

const std::string& config_name() { return configured_name(); }

std::string config_path() {
    std::string path = installation_file(config_name());
    if (file_kind(path) == 1) return path;
    // A single user of an installed program keeps the file of their own.
    if (auto own = find_file(path_join(user_config_dir(), config_name()))) return *own;
    // Neither file exists: the installation path is returned all the same, and callers find out by
    // testing it.
    return path;
}

std::string config_setup_path() {
    // Setup writes beside the program when the user may (a program folder
    // of their own), else into the user's configuration directory.
    if (::access(program().program_dir.c_str(), W_OK) == 0) return program_path(config_name());
    return path_join(user_config_dir(), config_name());
}

identify_result read_system_configuration(startup_ui& ui) {
    std::string path = config_path();
    // A file that is missing and one that cannot be opened both lead to setup.
    auto bytes = file_kind(path) == 1 ? read_config_bytes(path) : std::nullopt;
    if (!bytes) {
        std::string target = config_setup_path();
        // The target directory is made before setup starts, so a failure is reported before the
        // user has answered anything.
        if (!make_directories(directory_part(target), 0700)) {
            current_host().error(msg_config_unreadable, target);
            return identify_result::refused;
        }
        if (!ui.run_first_run_setup(target)) return identify_result::cancelled;
        // The path is looked up again because setup may have written to the user's directory,
        // while the first lookup answered with the installation path.
        path = config_path();
        bytes = read_config_bytes(path);
        if (!bytes) {
            current_host().error(msg_config_unreadable, path);
            return identify_result::refused;
        }
    }
    // The configuration decides whose mailbox this is: it must come from the
    // administrator or the user.
    if (!trusted_or_warn(path)) return identify_result::refused;

    mailbox_config cfg = decode_config(as_bytes(*bytes));
    // Stored before anything else is derived, because identify_user and create_home_directory read
    // the configuration from here.
    mailbox_configuration() = cfg;
    network_identity& id = identity();
    // Without the per-user flag an unknown name becomes the fixed single-user text, which spares
    // the user the question further down. A name already known is kept.
    if (!(cfg.flags & config_per_user) && id.user_name.empty())
        id.user_name = string_table_text(str_single_user).value_or("");
    apply_mhs_block(cfg, id);
    if (id.user_name.empty()) {
        auto name = find_user_name(ui, cfg);
        if (!name) return identify_result::cancelled;
        id.user_name = name->substr(0, user_name_capacity);
    }
    if (cfg.multi_user()) {
        // A multi-user installation accepts only listed users, and the name as listed replaces the
        // one found, so the directories below are built from the listed form.
        auto listed = find_user(id.user_name);
        if (!listed) {
            current_host().error(msg_not_listed, id.user_name);
            return identify_result::refused;
        }
        id.user_name = listed->name;
    }
    // Done after the lookup, which needs the name with its blanks, and before the templates are
    // expanded: "front desk" is looked up as such but gives "front_desk" in paths.
    if (cfg.flags & config_per_user)
        for (char& c : id.user_name)
            if (c == ' ') c = '_';
    // Only a template with "~" in it is expanded for the user; any other is taken as a plain path
    // with its slashes converted.
    id.home_dir = cfg.home_template.find('~') != std::string::npos
                      ? existing_directory(expand_for_user(cfg.home_template, id.user_name))
                      : to_slashes(cfg.home_template);
    id.address_field_length = 256;
    id.reply_field_length = 128;
    id.user_name2 = id.user_name;
    return identify_result::ok;
}

std::string mhs_base_directory() {
    std::string base;
    if (const char* mv = std::getenv("MV"); mv && *mv)
        base = mv;
    else if (program().module_less)
        base = "/";
    else
        base = "//" + identity().file_server + "/SYS";
    // The result must end in a separator because "MHS/MAIL/USERS/" is appended directly. A server
    // FS1 gives "//FS1/SYS/", while a value ending in a colon stays as it is.
    char last = base.empty() ? '\0' : base.back();
    if (last != '/' && last != '\\' && last != ':') base += '/';
    return base;
}

identify_result identify_user(bool first_time, startup_ui& ui) {
    program_state& p = program();
    network_identity& id = identity();
    // Starts from defaults so that nothing from an earlier identification remains when the
    // settings are loaded.
    settings() = settings_record{};

    if (p.module_less) {
        if (auto r = read_system_configuration(ui); r != identify_result::ok) return r;
        const system_settings& sys = system_config();
        std::optional<std::string> dir;
        if (!sys.newmail_template.empty())
            dir = expand_for_user(sys.newmail_template, id.user_name);
        else if (auto* net = hooks().network)
            dir = net->library_newmail_dir(id.user_name);
        // Also covers a template or network library that answered with an empty directory: the
        // mailbox configuration has the last word.
        if (!dir || dir->empty())
            dir = expand_for_user(mailbox_configuration().newmail_template, id.user_name);
        id.newmail_dir = existing_directory(*dir);
    } else if (auto* net = hooks().network) {
        net->read_user_details();
    }

    id.mhs_base = mhs_base_directory();
    load_settings(settings());
    // An old Internet mailer profile becomes its section of DMAIL.INI.
    convert_old_internet_profile();
    settings_record& s = settings();

    // A flag already set in the loaded settings skips both the test and the warning.
    if ((id.mhs_flags & 0x1) && !(s.state_flags & state_mhs_unavailable)) {
        std::string mhs = id.mhs_base + "MHS/MAIL/USERS/" + s.mhs_user_name;
        if (!is_directory(mhs)) {
            current_host().warning(msg_mhs_mailbox_missing, mhs);
            s.state_flags |= state_mhs_unavailable;
        }
    }
    // The bit is only added, so one set earlier stays even when this setting is off.
    if (s.internet_off) p.debug_flags |= debug_no_internet;
    if (first_time) {
        if (hooks().read_gateways) hooks().read_gateways();
        if (hooks().choose_sockets_library) hooks().choose_sockets_library();
    }

    // An override in the settings wins in both modes. Otherwise a networked user's home is the
    // new-mail directory, and the home from the configuration file stands.
    if (!s.home_override.empty())
        id.home_dir = to_slashes(s.home_override);
    else if (!p.module_less)
        id.home_dir = id.newmail_dir;

    if (!id.home_dir.empty() && !is_directory(id.home_dir)) {
        auto m = resources().message_text(msg_home_missing, id.home_dir);
        std::string title = m ? m->title : "Dovrel Mail";
        std::string text = m ? m->text : id.home_dir;
        // Only cancel stops the start. After "no", or when creation fails, the program goes on
        // without the directory, and run_system_checks reports it at the end.
        switch (ui.ask_yes_no_cancel(title, text)) {
            case yes_no_cancel::cancel: return identify_result::cancelled;
            case yes_no_cancel::yes:
                if (!create_home_directory(id.home_dir)) current_host().beep();
                break;
            case yes_no_cancel::no: break;
        }
    }

    // Tested again because the directory may have been created just now or may still be missing.
    if (hooks().create_main_folder && is_directory(id.home_dir)) hooks().create_main_folder();
    if (hooks().load_extensions) hooks().load_extensions();

    // All single users share one fixed name, so when the gateway uses the user name a real one is
    // asked for here, without an offer to save it. The directories are already settled and do not
    // follow the new name; an empty or cancelled answer keeps the old one.
    if (p.module_less && !mailbox_configuration().multi_user() &&
        id.user_name == string_table_text(str_single_user).value_or("") && hooks().gateway_uses_user_name &&
        hooks().gateway_uses_user_name()) {
        auto answer = ui.ask_user_name(true, false, user_name_capacity);
        if (answer && !answer->name.empty()) {
            id.user_name = answer->name.substr(0, user_name_capacity);
            id.user_name2 = id.user_name;
        }
    }

    // The settings' working directory (field 14) becomes current.
    if (!s.working_dir.empty()) {
        std::string wd = to_slashes(s.working_dir);
        // A relative directory is ignored.
        if (wd[0] == '/') {
            // Must come before chdir, after which the directory the program started in can no
            // longer be asked for.
            if (first_time) remember_start_directory();
            if (::chdir(wd.c_str()) != 0) {
                // A missing working directory leaves the current one.
            }
        }
    }
    if (std::getenv("DMDBG")) p.settings_rewrite = true;

    id.home_dir = strip_trailing_separators(to_slashes(id.home_dir));
    // The fixed texts of the string table (13, 14, 47, 77) are read where
    // they are shown.

    p.check_flags = run_system_checks(p.check_flags);
    return identify_result::ok;
}

std::uint32_t run_system_checks(std::uint32_t previous) {
    const network_identity& id = identity();
    host& h = current_host();
    // The flags are built afresh on each call, so a shortage that has passed drops out and is
    // reported again if it returns. Low space is reported only when the previous flags lack its
    // bit; a missing directory is reported on every call.
    std::uint32_t flags = 0;
    auto low = [](const std::string& dir) {
        std::int64_t free = free_bytes(dir);
        // A negative count means the free space is unknown and is not taken as low.
        return free >= 0 && free < low_space_bytes;
    };
    // Space is measured only in a directory that exists, so a missing home gives one message, not
    // two.
    if (!id.home_dir.empty() && is_directory(id.home_dir) && low(id.home_dir)) {
        if (!(previous & check_home_low_space)) h.error(msg_home_low_space, id.home_dir);
        flags |= check_home_low_space;
    }
    std::string temp = settings_temp_directory(settings());
    if (!temp.empty() && is_directory(temp) && low(temp)) {
        if (!(previous & check_temp_low_space)) h.error(msg_temp_low_space, temp);
        flags |= check_temp_low_space;
    }
    if (!temp.empty() && !is_directory(temp)) {
        h.error(msg_temp_not_directory, temp);
        flags |= check_temp_not_directory;
    }
    if (!is_directory(id.home_dir)) {
        h.error(msg_home_not_directory, id.home_dir);
        flags |= check_home_not_directory;
    }
    if (!is_directory(id.newmail_dir)) {
        h.error(msg_newmail_not_directory, id.newmail_dir);
        flags |= check_newmail_not_directory;
    }
    return flags;
}

}  // namespace dm
