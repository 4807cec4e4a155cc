// The program's side of the network module and the interface library:
// finding and loading them, fetching their entries by the names of
// resource lists 233 and 222, keeping the identity record the module
// fills, and calling each entry. Every call answers -1 when no module is
// loaded or the module lacks that entry, so callers never test first.
//
// Search order of the module in the program directory (language code
// from -X or DMRSC): W32NW4<code>.so, W32NW4.so, W32NW3<code>.so,
// W32NW3.so; -P skips the first two; a path in the system settings
// (DMSYSTEM.INI field 4) replaces the search; -A loads nothing.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "netmodule/netmodule_abi.h"
#include "platform/library.h"
#include "startup/startup.h"

namespace dm {

constexpr int list_module_entries = 233;
constexpr int list_library_entries = 222;
constexpr std::size_t module_entry_count = 31;
constexpr std::size_t library_entry_count = 5;
constexpr const char* default_interface_library = "WINDMIF.DLL";

// Entry positions in list 233.
enum class nw_entry : std::size_t {
    initialise, attach, detach, object_lookup, scan_start, scan_next, scan_end,
    user_details, member_scan_start, member_scan_next, member_scan_end, group_membership,
    delivery_prepare, delivery_create_file, delivery_add_recipient, delivery_finish,
    delivery_abort, send_message, check_password, date_time, user_lookup, user_address,
    module_info, user_rights, file_owner, internet_name, user_list_texts, identity_changed,
    reattach, reserved_1, reserved_2,
};

// The names of the files the search tries, in order.
std::vector<std::string> module_search_names(std::string_view language_code, bool server_given);

struct found_object {
    int kind = -1;  // DMNW_KIND_*, negative when none
    std::string name;
    std::string full_name;
};

struct delivery_preparation {
    int answer = -1;  // flags (>= 0) or a negative code
    void* handle = nullptr;
    std::string mailbox_dir;
    std::string redirect;
};

class network_module {
public:
    network_module();
    ~network_module();
    network_module(const network_module&) = delete;
    network_module& operator=(const network_module&) = delete;

    // Loads the module at path, fetches its entries and initialises it;
    // false (unloaded again) when it cannot be loaded or refuses.
    bool load(const std::string& path);
    // Attaches; fills identity() on success and shows the refusal boxes
    // ("Unknown Host.", "No such user.", "You are not authorised to become
    // another user."). Any negative answer unloads the module.
    int attach(std::string_view server, std::string_view user);
    // Detaches and unloads.
    void unload();
    bool loaded() const { return lib_.is_open(); }
    const std::string& path() const { return lib_.path(); }

    // The record handed to the module.
    dmnw_identity& record() { return record_; }
    // Copies the record's texts and numbers into identity().
    void publish_identity() const;

    int object_lookup(std::string_view name, int kind, found_object* out = nullptr);
    // Scans (the handle is the module's own); nullopt at the end.
    std::optional<found_object> scan_start(std::string_view pattern, int kind, void*& handle);
    std::optional<found_object> scan_next(void* handle);
    int scan_end(void* handle);
    int user_details(std::string_view user, dmnw_details& details, bool set);
    std::optional<std::string> member_scan_start(std::string_view group, void*& handle);
    std::optional<std::string> member_scan_next(void* handle);
    int member_scan_end(void* handle);
    int group_membership(std::string_view group, std::string_view user);
    delivery_preparation delivery_prepare(int mode, std::string_view address, long size_estimate);
    int delivery_create_file(void* handle, std::string& file_name);
    int delivery_add_recipient(void* handle, std::string_view address);
    int delivery_finish(void* handle);
    int delivery_abort(void* handle);
    int send_message(std::string_view recipient, std::string_view text);
    // The password goes to the module as typed: the account databases of
    // this system tell upper from lower case.
    int check_password(std::string_view user, std::string_view password);
    int date_time(std::uint8_t (&date)[7]);
    int user_lookup(std::string_view name, std::string* canonical = nullptr);
    int user_address(std::optional<std::string_view> user, std::string& out, std::size_t size = 179);
    std::string module_info(std::string_view line_separator = "\r\n");
    int user_rights(std::string_view user);
    int file_owner(std::string_view path, std::string& owner);
    int internet_name(std::string& out, std::size_t size = 256);
    int user_list_texts(std::string& label, std::string& server);
    int identity_changed();
    int reattach();

private:
    void* entry(nw_entry e) const { return entries_[static_cast<std::size_t>(e)]; }
    void allocate_texts();
    void release_texts();

    library lib_;
    std::vector<void*> entries_;
    dmnw_identity record_{};
    dmnw_system_values system_values_{};
    std::vector<std::vector<char>> buffers_;
};

// The interface library (DMSYSTEM.INI field 3, default name WINDMIF.DLL).
class interface_library {
public:
    bool load(std::string_view configured_path, std::string_view program_dir);
    void unload();
    bool loaded() const { return lib_.is_open(); }

    // Answers the text when the entry filled it (answer 0).
    std::optional<std::string> user_name();
    std::optional<std::string> newmail_dir(std::string_view user);
    std::optional<std::string> mailbox_dir(std::string_view user);
    int user_details(std::string_view user, dmnw_details& details, bool set);

private:
    library lib_;
    void* entries_[library_entry_count] = {};
};

// The program's instances.
network_module& netmodule();
interface_library& netlibrary();

// Registers the module and the library with start-up (hooks().network).
void install_network_module();

// Delivery details the module gave at start-up (EPREF shows them).
dmnw_details& user_delivery_details();

}  // namespace dm
