/*
 * Connects the program to a network module and an interface library, both loaded at run time. The
 * entry names come from resource lists; each wrapper casts its slot to the right function type,
 * hands over terminated strings and zeroed buffers, and returns a failure value when the slot is
 * null. For the module the order is load(), attach(), then the other calls, and unload() last.
 * Module and wrapper share record_, and publish_identity() copies it into the program's
 * identity(). module_services offers all this to the rest of the program through hooks().
 */
#include "netmodule/netmodule.h"

#include <cstring>

#include "platform/fs.h"
#include "platform/host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"

namespace dm {
namespace {

// Texts the module receives are at most this long when the module supplies
// them itself (capacity 0): a guard against a module without terminator.
constexpr std::size_t module_text_limit = 1024;

// Reads at most the capacity, so a text that fills its buffer without a terminator is still read
// within bounds. A null pointer gives an empty string.
std::string text_of(const dmnw_text& t) {
    if (!t.text) return {};
    std::size_t limit = t.capacity > 0 ? static_cast<std::size_t>(t.capacity) : module_text_limit;
    return std::string(t.text, ::strnlen(t.text, limit));
}

std::string c_text(const char* p, std::size_t size) {
    return p ? std::string(p, ::strnlen(p, size)) : std::string();
}

// An output buffer handed to an entry: zeroed, always terminated after.
struct out_buffer {
    // A size of 0 still gets one byte, so that text() has a last byte to set.
    explicit out_buffer(std::size_t n) : bytes(n ? n : 1, '\0') {}
    char* data() { return bytes.data(); }
    // The entries take a 16-bit size, so a buffer of 40000 bytes is announced as 32767 rather than
    // as a negative number.
    std::int16_t size() const { return static_cast<std::int16_t>(bytes.size() > 32767 ? 32767 : bytes.size()); }
    // The last byte is overwritten first, so the string ends inside the buffer even if the entry
    // filled it completely.
    std::string text() {
        bytes.back() = '\0';
        return std::string(bytes.data());
    }
    std::vector<char> bytes;
};

// Gives a view the terminator that the C entries need. The temporary lives until the end of the
// full call expression, so its c_str() must not be stored.
std::string z(std::string_view s) { return std::string(s); }

// F must be the exact type of the entry in that slot, as nothing checks it. A null slot stays
// null, which is what the callers test for.
template <class F>
F as(void* p) {
    return reinterpret_cast<F>(p);
}

// The position in the resource list is the entry's index, so the list must keep the order the
// callers index by. Entries with an empty name, or beyond the end of the list, stay null; a
// missing list leaves them all null.
std::vector<void*> fetch_entries(const library& lib, int list, std::size_t count) {
    std::vector<void*> entries(count, nullptr);
    auto names = resources().read_list(list);
    if (!names) return entries;
    for (std::size_t i = 0; i < count && i < names->size(); ++i)
        if (!(*names)[i].empty()) entries[i] = lib.symbol((*names)[i].c_str());
    return entries;
}

}  // namespace

// Names come in order of preference. For code "de" without a server: W32NW4DE.DLL, W32NW4.DLL,
// W32NW3DE.DLL, W32NW3.DLL. With a server given only the two W32NW3 names remain, and an empty
// code leaves out the names with a language.
std::vector<std::string> module_search_names(std::string_view code, bool server_given) {
    std::vector<std::string> names;
    std::string c = ascii_upper(code);
    for (const char* stem : {"W32NW4", "W32NW3"}) {
        if (server_given && std::string_view(stem) == "W32NW4") continue;
        if (!c.empty()) names.push_back(std::string(stem) + c + ".DLL");
        names.push_back(std::string(stem) + ".DLL");
    }
    return names;
}

// Starts with every slot null, the same state that unload() leaves behind.
network_module::network_module() : entries_(module_entry_count, nullptr) {}

network_module::~network_module() { unload(); }

// Drops any module loaded before, then opens the new one and lets it initialise record_. The
// initialise entry is required here, while other missing entries show only when they are called.
// Each failure after opening goes through unload(), so a false result leaves nothing loaded.
bool network_module::load(const std::string& path) {
    unload();
    if (!lib_.open(path)) return false;
    entries_ = fetch_entries(lib_, list_module_entries, module_entry_count);
    auto init = as<dmnw_initialise_fn>(entry(nw_entry::initialise));
    if (!init) {
        unload();
        return false;
    }
    record_ = dmnw_identity{};
    record_.interface_version = DMNW_INTERFACE_VERSION;
    // Runs parallel to texts below: a field added to or moved in one must be changed in the other
    // and in the loop count. A capacity of 0 marks a text for which no buffer is made here, so its
    // pointer is the module's to set.
    const std::int16_t capacities[] = {48, 128, 128, 48, 0, 0, 128, 128, 0, 48};
    dmnw_text* texts[] = {&record_.user_name,     &record_.home_dir,   &record_.newmail_dir,
                          &record_.organisation,  &record_.unnamed,    &record_.domain,
                          &record_.mhs_workgroup, &record_.mhs_base,   &record_.file_server,
                          &record_.user_name2};
    for (std::size_t i = 0; i < 10; ++i) texts[i]->capacity = capacities[i];
    const auto& sys = system_config();
    system_values_ = {sys.option, sys.newmail_template.c_str(), sys.mailbox_template.c_str(),
                      sys.interface_library.c_str(), sys.network_module.c_str()};
    // record_ keeps this address after load() returns, which is why system_values_ is a member and
    // not a local.
    record_.system_values = &system_values_;
    // Preset before the module sees the record; publish_identity() falls back to the same 256 and
    // 128 if the module leaves 0.
    record_.address_field_length = 256;
    record_.reply_field_length = 128;
    if (init(DMNW_INITIALISE_ARGUMENT, &record_) < 1) {
        unload();
        return false;
    }
    // Runs after initialise, which received the record by pointer, so the buffers are sized from
    // the capacities as they stand now.
    allocate_texts();
    return true;
}

void network_module::allocate_texts() {
    release_texts();
    dmnw_text* texts[] = {&record_.user_name,     &record_.home_dir,   &record_.newmail_dir,
                          &record_.organisation,  &record_.unnamed,    &record_.domain,
                          &record_.mhs_workgroup, &record_.mhs_base,   &record_.file_server,
                          &record_.user_name2};
    for (dmnw_text* t : texts) {
        // Without a capacity the pointer in the record is left as the module set it.
        if (t->capacity <= 0) continue;
        buffers_.emplace_back(static_cast<std::size_t>(t->capacity), '\0');
        // The record only borrows this memory: buffers_ must stay untouched for as long as the
        // texts are in use.
        t->text = buffers_.back().data();
    }
}

void network_module::release_texts() { buffers_.clear(); }

// Logs on to the server as the user and, on success (0 or more), publishes the identity the module
// has put into record_. Every failure unloads the module, so a caller that wants to try again has
// to call load() first. Three known codes are explained in a box; other negative codes are just
// returned.
int network_module::attach(std::string_view server, std::string_view user) {
    auto f = as<dmnw_attach_fn>(entry(nw_entry::attach));
    if (!f) {
        unload();
        return -1;
    }
    std::string s(server), u(user);
    // An empty server or user reaches the module as a null pointer, not as an empty string.
    int r = f(&record_, s.empty() ? nullptr : s.c_str(), u.empty() ? nullptr : u.c_str());
    if (r >= 0) {
        publish_identity();
        return r;
    }
    host& h = current_host();
    if (r == DMNW_UNKNOWN_HOST)
        h.stop_box(s, "Unknown Host.");
    else if (r == DMNW_NO_SUCH_USER)
        h.stop_box(u, "No such user.");
    else if (r == DMNW_NOT_AUTHORISED)
        h.stop_box(u.empty() ? text_of(record_.user_name) : u,
                   "You are not authorised to become another user.");
    // Comes after the box, which may need the user name from record_; unload() blanks the record.
    unload();
    return r;
}

// May be called at any time and repeatedly: detach is called only while a library is open.
void network_module::unload() {
    if (lib_.is_open()) {
        // Must come before close(), because f points into the library and the module still gets
        // the full record.
        if (auto f = as<dmnw_detach_fn>(entry(nw_entry::detach))) f(&record_);
    }
    lib_.close();
    // The old addresses lead nowhere once the library is closed; null slots make later calls
    // return their failure value.
    std::fill(entries_.begin(), entries_.end(), nullptr);
    // Blanked before the buffers go, so that no text pointer in the record is left pointing at
    // freed memory.
    record_ = dmnw_identity{};
    release_texts();
}

// Takes copies of the texts, so they stay usable after the module's buffers are released. The two
// directories are also changed to forward slashes, the form the program's own path functions work
// with.
void network_module::publish_identity() const {
    network_identity& id = identity();
    id.interface_version = record_.interface_version;
    id.module_flags = record_.module_flags;
    id.user_name = text_of(record_.user_name);
    id.home_dir = to_slashes(text_of(record_.home_dir));
    id.newmail_dir = to_slashes(text_of(record_.newmail_dir));
    id.organisation = text_of(record_.organisation);
    id.unnamed = text_of(record_.unnamed);
    id.domain = text_of(record_.domain);
    id.mhs_workgroup = text_of(record_.mhs_workgroup);
    id.mhs_base = text_of(record_.mhs_base);
    id.file_server = text_of(record_.file_server);
    id.user_name2 = text_of(record_.user_name2);
    id.internet_flags = record_.internet_flags;
    id.mhs_flags = record_.mhs_flags;
    id.time_zone = c_text(record_.time_zone, sizeof record_.time_zone);
    id.mhs_time_zone = c_text(record_.mhs_time_zone, 15);
    id.address_field_length = record_.address_field_length ? record_.address_field_length : 256;
    id.reply_field_length = record_.reply_field_length ? record_.reply_field_length : 128;
}

// Returns -1 without touching *out when the module has no such entry. Otherwise *out is filled
// from the buffers even when the answer is negative, so the return value has to be checked first.
int network_module::object_lookup(std::string_view name, int kind, found_object* out) {
    auto f = as<dmnw_object_lookup_fn>(entry(nw_entry::object_lookup));
    if (!f) return -1;
    out_buffer n(180), full(180);
    int r = f(z(name).c_str(), static_cast<std::int16_t>(kind), n.data(), n.size(), full.data(),
              full.size());
    if (out) *out = {r, n.text(), full.text()};
    return r;
}

// Starts a scan and returns its first object. The module stores its scan state in handle, which
// goes to scan_next() for each further object and to scan_end() at the close. No value means a
// negative answer or a missing entry; scan_end() is not called here in either case.
std::optional<found_object> network_module::scan_start(std::string_view pattern, int kind,
                                                       void*& handle) {
    handle = nullptr;
    auto f = as<dmnw_scan_start_fn>(entry(nw_entry::scan_start));
    if (!f) return std::nullopt;
    out_buffer n(180), full(180);
    int r = f(z(pattern).c_str(), static_cast<std::int16_t>(kind), &handle, n.data(), n.size(),
              full.data(), full.size());
    if (r < 0) return std::nullopt;
    return found_object{r, n.text(), full.text()};
}

// No value ends the caller's loop; closing the scan with scan_end() is still up to the caller.
std::optional<found_object> network_module::scan_next(void* handle) {
    auto f = as<dmnw_scan_next_fn>(entry(nw_entry::scan_next));
    if (!f) return std::nullopt;
    out_buffer n(180), full(180);
    int r = f(handle, n.data(), n.size(), full.data(), full.size());
    if (r < 0) return std::nullopt;
    return found_object{r, n.text(), full.text()};
}

int network_module::scan_end(void* handle) {
    auto f = as<dmnw_scan_end_fn>(entry(nw_entry::scan_end));
    return f ? f(handle) : -1;
}

// details travels in both directions: set chooses between storing it and reading it. The module
// fills fixed arrays, so their last bytes are set to zero afterwards and callers can use them as C
// strings.
int network_module::user_details(std::string_view user, dmnw_details& details, bool set) {
    auto f = as<dmnw_user_details_fn>(entry(nw_entry::user_details));
    if (!f) return -1;
    int r = f(z(user).c_str(), &details, set ? 1 : 0);
    details.forward_local[DMNW_DETAIL_SIZE - 1] = '\0';
    details.forward_internet[DMNW_DETAIL_SIZE - 1] = '\0';
    details.full_name[DMNW_DETAIL_SIZE - 1] = '\0';
    return r;
}

std::optional<std::string> network_module::member_scan_start(std::string_view group, void*& handle) {
    handle = nullptr;
    auto f = as<dmnw_member_scan_start_fn>(entry(nw_entry::member_scan_start));
    if (!f) return std::nullopt;
    out_buffer m(DMNW_MEMBER_SIZE);
    // Only the answer 1 means a member was found, unlike the object scan, where 0 and above count.
    if (f(z(group).c_str(), &handle, m.data(), m.size()) != 1) return std::nullopt;
    return m.text();
}

std::optional<std::string> network_module::member_scan_next(void* handle) {
    auto f = as<dmnw_member_scan_next_fn>(entry(nw_entry::member_scan_next));
    if (!f) return std::nullopt;
    out_buffer m(DMNW_MEMBER_SIZE);
    if (f(handle, m.data(), m.size()) != 1) return std::nullopt;
    return m.text();
}

int network_module::member_scan_end(void* handle) {
    auto f = as<dmnw_member_scan_end_fn>(entry(nw_entry::member_scan_end));
    return f ? f(handle) : -1;
}

int network_module::group_membership(std::string_view group, std::string_view user) {
    auto f = as<dmnw_group_membership_fn>(entry(nw_entry::group_membership));
    return f ? f(z(group).c_str(), z(user).c_str()) : -1;
}

// Opens a delivery. The handle in the result ties the following calls together:
// delivery_create_file(), delivery_add_recipient(), and then delivery_finish() or
// delivery_abort(). If the entry is missing, the result keeps its default values.
delivery_preparation network_module::delivery_prepare(int mode, std::string_view address,
                                                      long size_estimate) {
    delivery_preparation p;
    auto f = as<dmnw_delivery_prepare_fn>(entry(nw_entry::delivery_prepare));
    if (!f) return p;
    out_buffer dir(128), redirect(256);
    p.answer = f(static_cast<std::int16_t>(mode), z(address).c_str(),
                 static_cast<std::int32_t>(size_estimate), &p.handle, dir.data(), dir.size(),
                 redirect.data(), redirect.size());
    // Only the directory is a path to convert; the redirect text is passed on as the module wrote
    // it.
    p.mailbox_dir = to_slashes(dir.text());
    p.redirect = redirect.text();
    return p;
}

int network_module::delivery_create_file(void* handle, std::string& file_name) {
    auto f = as<dmnw_delivery_create_file_fn>(entry(nw_entry::delivery_create_file));
    if (!f) return -1;
    out_buffer name(260);
    int r = f(handle, name.data(), name.size());
    // Replaced whatever the answer was, so file_name means something only after r has been
    // checked.
    file_name = name.text();
    return r;
}

int network_module::delivery_add_recipient(void* handle, std::string_view address) {
    auto f = as<dmnw_delivery_add_recipient_fn>(entry(nw_entry::delivery_add_recipient));
    return f ? f(handle, z(address).c_str()) : -1;
}

int network_module::delivery_finish(void* handle) {
    auto f = as<dmnw_delivery_finish_fn>(entry(nw_entry::delivery_finish));
    return f ? f(handle) : -1;
}

int network_module::delivery_abort(void* handle) {
    auto f = as<dmnw_delivery_abort_fn>(entry(nw_entry::delivery_abort));
    return f ? f(handle) : -1;
}

int network_module::send_message(std::string_view recipient, std::string_view text) {
    auto f = as<dmnw_send_message_fn>(entry(nw_entry::send_message));
    return f ? f(z(recipient).c_str(), z(text).c_str()) : -1;
}

// The module's answer is passed through unread; -1 also stands for a module that has no such
// entry.
int network_module::check_password(std::string_view user, std::string_view password) {
    auto f = as<dmnw_check_password_fn>(entry(nw_entry::check_password));
    return f ? f(z(user).c_str(), z(password).c_str()) : -1;
}

// Taking the array by reference lets the compiler insist on exactly 7 bytes, as the entry gets no
// size. Without the entry, date stays as it was.
int network_module::date_time(std::uint8_t (&date)[7]) {
    auto f = as<dmnw_date_time_fn>(entry(nw_entry::date_time));
    return f ? f(date) : -1;
}

int network_module::user_lookup(std::string_view name, std::string* canonical) {
    auto f = as<dmnw_user_lookup_fn>(entry(nw_entry::user_lookup));
    if (!f) return -1;
    out_buffer out(256);
    int r = f(z(name).c_str(), out.data(), out.size(), 1);
    // canonical may be null when only the answer matters.
    if (canonical) *canonical = out.text();
    return r;
}

int network_module::user_address(std::optional<std::string_view> user, std::string& out,
                                 std::size_t size) {
    auto f = as<dmnw_user_address_fn>(entry(nw_entry::user_address));
    if (!f) return -1;
    out_buffer buf(size);
    std::string u = user ? std::string(*user) : std::string();
    // No user and an empty user are different here: the first is passed as a null pointer, the
    // second as "". attach() makes no such difference.
    int r = f(user ? u.c_str() : nullptr, buf.data(), buf.size());
    out = buf.text();
    return r;
}

std::string network_module::module_info(std::string_view separator) {
    auto f = as<dmnw_module_info_fn>(entry(nw_entry::module_info));
    if (!f) return {};
    out_buffer buf(DMNW_INFO_SIZE);
    // The answer is not looked at: the buffer starts zeroed, so a module that writes nothing gives
    // an empty text.
    f(buf.data(), buf.size(), z(separator).c_str());
    return buf.text();
}

int network_module::user_rights(std::string_view user) {
    auto f = as<dmnw_user_rights_fn>(entry(nw_entry::user_rights));
    return f ? f(z(user).c_str(), 0) : -1;
}

int network_module::file_owner(std::string_view path, std::string& owner) {
    auto f = as<dmnw_file_owner_fn>(entry(nw_entry::file_owner));
    if (!f) return -1;
    out_buffer buf(180);
    int r = f(z(path).c_str(), buf.data(), buf.size());
    owner = buf.text();
    return r;
}

int network_module::internet_name(std::string& out, std::size_t size) {
    auto f = as<dmnw_internet_name_fn>(entry(nw_entry::internet_name));
    if (!f) return -1;
    out_buffer buf(size);
    int r = f(buf.data(), buf.size());
    out = buf.text();
    return r;
}

int network_module::user_list_texts(std::string& label, std::string& server) {
    auto f = as<dmnw_user_list_texts_fn>(entry(nw_entry::user_list_texts));
    if (!f) return -1;
    out_buffer l(180), s(100);
    int r = f(l.data(), l.size(), s.data(), s.size());
    label = l.text();
    server = s.text();
    return r;
}

int network_module::identity_changed() {
    auto f = as<dmnw_identity_changed_fn>(entry(nw_entry::identity_changed));
    if (!f) return -1;
    // Working space the entry asks for; its contents are dropped after the call.
    out_buffer work(512);
    return f(work.data(), work.size());
}

// Lets the module renew record_ and publishes it again. Unlike attach(), a failure shows no box
// and leaves the module loaded, with the identity as it was last published.
int network_module::reattach() {
    auto f = as<dmnw_reattach_fn>(entry(nw_entry::reattach));
    if (!f) return -1;
    out_buffer work(512);
    int r = f(work.data(), &record_);
    if (r >= 0) publish_identity();
    return r;
}

// ---------------------------------------------------------------------------

bool interface_library::load(std::string_view configured, std::string_view program_dir) {
    unload();
    std::string p = to_slashes(configured);
    if (p.empty()) return false;
    // A relative path counts from the program's directory, not from the current one: "net/x.dll"
    // becomes program_dir plus "/net/x.dll". The test for an empty path above must stay first,
    // since p[0] is read here.
    if (p[0] != '/') p = path_join(program_dir, p);
    auto found = find_library_at(p, default_interface_library);
    if (!found || !lib_.open(*found)) return false;
    auto e = fetch_entries(lib_, list_library_entries, library_entry_count);
    // e holds exactly library_entry_count slots whatever the resource list's length, so entries_
    // needs room for as many.
    std::copy(e.begin(), e.end(), entries_);
    return true;
}

// Unlike the network module, the library gets no closing call before it is closed.
void interface_library::unload() {
    lib_.close();
    std::fill(std::begin(entries_), std::end(entries_), nullptr);
}

std::optional<std::string> interface_library::user_name() {
    // The slots are used by fixed number, 0 to 3, so the order of the resource list decides which
    // function is called.
    auto f = as<dmif_user_name_fn>(entries_[0]);
    if (!f) return std::nullopt;
    out_buffer buf(49);
    // For these library entries 0 means success, whereas the module's entries answer with 0 or
    // more, or with 1.
    if (f(buf.data(), buf.size()) != 0) return std::nullopt;
    return buf.text();
}

std::optional<std::string> interface_library::newmail_dir(std::string_view user) {
    auto f = as<dmif_newmail_dir_fn>(entries_[1]);
    if (!f) return std::nullopt;
    out_buffer buf(128);
    if (f(z(user).c_str(), buf.data(), buf.size()) != 0) return std::nullopt;
    return to_slashes(buf.text());
}

std::optional<std::string> interface_library::mailbox_dir(std::string_view user) {
    auto f = as<dmif_mailbox_dir_fn>(entries_[2]);
    if (!f) return std::nullopt;
    out_buffer buf(128);
    if (f(z(user).c_str(), buf.data(), buf.size()) != 0) return std::nullopt;
    return to_slashes(buf.text());
}

int interface_library::user_details(std::string_view user, dmnw_details& details, bool set) {
    auto f = as<dmif_user_details_fn>(entries_[3]);
    return f ? f(z(user).c_str(), &details, set ? 1 : 0) : -1;
}

// ---------------------------------------------------------------------------

network_module& netmodule() {
    // Created at the first call and destroyed at program exit, when its destructor detaches and
    // closes a module still loaded.
    static network_module m;
    return m;
}

interface_library& netlibrary() {
    static interface_library l;
    return l;
}

dmnw_details& user_delivery_details() {
    // All zero until read_user_details() succeeds for the first time.
    static dmnw_details d{};
    return d;
}

namespace {

// Forwards the program's network_services calls to the single netmodule() and netlibrary()
// objects. It has no state of its own; loading also updates program(), the settings' module text
// and the user's delivery details.
class module_services final : public network_services {
public:
    bool load_module(const module_request& r) override {
        // Set before anything can fail, so each early return leaves the program marked as running
        // without a module; only a successful attach clears it.
        program().module_less = true;
        std::optional<std::string> path;
        const std::string& dir = program().program_dir;
        // A configured module replaces the search: if it is not found, the standard names are not
        // tried.
        if (!system_config().network_module.empty()) {
            std::string configured = to_slashes(system_config().network_module);
            if (configured[0] != '/') configured = path_join(dir, configured);
            path = find_library_at(configured, "W32NW4.DLL");
        } else {
            std::string dirs[] = {dir};
            for (const auto& name : module_search_names(r.language_code, !r.server.empty())) {
                path = find_library(name, dirs);
                // The first file found is final; if it then fails to load, later names are not
                // tried.
                if (path) break;
            }
        }
        if (!path || !netmodule().load(*path)) return false;
        // attach() has already unloaded the module when it returns a negative answer, so nothing
        // is left to undo here.
        if (netmodule().attach(r.server, r.user) < 0) return false;
        program().module_less = false;
        set_settings_module_info(netmodule().module_info());
        return true;
    }
    void unload_module() override { netmodule().unload(); }
    bool read_user_details() override {
        // Read into a local first, so a failed call leaves the stored details unchanged. The user
        // name comes from identity(), so load_module() has to come before.
        dmnw_details d{};
        if (netmodule().user_details(identity().user_name, d, false) < 0) return false;
        user_delivery_details() = d;
        identity().full_name = d.full_name;
        return true;
    }
    int object_lookup(std::string_view name, int kind) override {
        return netmodule().object_lookup(name, kind);
    }
    int check_password(std::string_view user, std::string_view password) override {
        return netmodule().check_password(user, password);
    }
    int group_membership(std::string_view group, std::string_view user) override {
        return netmodule().group_membership(group, user);
    }
    bool load_interface_library(std::string_view path) override {
        return netlibrary().load(path, program().program_dir);
    }
    void unload_interface_library() override { netlibrary().unload(); }
    std::optional<std::string> library_user_name() override { return netlibrary().user_name(); }
    std::optional<std::string> library_newmail_dir(std::string_view user) override {
        return netlibrary().newmail_dir(user);
    }
};

}  // namespace

void install_network_module() {
    // Static because hooks() keeps its address after this function returns.
    static module_services services;
    hooks().network = &services;
}

}  // namespace dm
