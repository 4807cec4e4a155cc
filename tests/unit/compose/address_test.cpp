/*
 * Checks how typed address lists are split, reduced to bare addresses, classified, validated and
 * expanded from list files, and how outgoing records are copied and freed. Most cases are table
 * rows run in a loop, with a recording_host catching the error boxes that a call raises.
 * Classification depends on an address_environment and on whether an address was typed or
 * received, so the tests vary both. The list file tests build on the validation fixture, whose
 * temporary home directory holds the lists, and collect what the expansion dispatches.
 */
#include "compose/address.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/fs.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/system_config.h"
#include "temp_dir.h"

namespace dm {
namespace {

// Calls split_address_list until it returns an empty element; pos is passed by reference and
// carries the place in the list from one call to the next.
std::vector<std::string> split_all(std::string_view list) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (;;) {
        std::string e = split_address_list(list, pos);
        if (e.empty()) return out;
        out.push_back(e);
    }
}

// Commas split only outside quotes, parentheses and braces, and parentheses nest: "a ((x, y), z) ,
// b," gives two elements, since the comma at the end adds no empty one.
TEST(AddressSplit, QuotesParenthesesAndBracesKeepCommas) {
    struct row {
        const char* list;
        std::vector<std::string> elements;
    } rows[] = {
        {"\"Smith, John\" <js@x.org>, bob", {"\"Smith, John\" <js@x.org>", "bob"}},
        {"  a (one, two), b", {"a (one, two)", "b"}},
        {"{MHS, user} @ WG, c\t\r\n", {"{MHS, user} @ WG", "c"}},
        {"a ((x, y), z) , b,", {"a ((x, y), z)", "b"}},
        {"", {}},
        {"   ", {}},
    };
    for (const row& r : rows) EXPECT_EQ(split_all(r.list), r.elements) << r.list;
}

TEST(AddressExtract, BareForms) {
    test::recording_host h;
    // A display name or a comment in parentheses is dropped, a transport prefix stays, and from
    // several addresses the first is taken. A typed list reference keeps its quoted name but loses
    // the blank before the @.
    struct row {
        const char* typed;
        const char* bare;
    } rows[] = {
        {"\"John Smith\" <js@x.org>", "js@x.org"},
        {"js@x.org (John)", "js@x.org"},
        {"  DM:alice", "DM:alice"},
        {"IN:bob@y.com", "IN:bob@y.com"},
        {"MHS:user @ wg", "MHS:user @ wg"},
        {"\"Team\" @team", "\"Team\"@team"},
        {"a@b, c@d", "a@b"},
        {"bob   ", "bob"},
    };
    for (const row& r : rows) {
        std::string out;
        EXPECT_TRUE(extract_address(r.typed, out)) << r.typed;
        EXPECT_EQ(out, r.bare) << r.typed;
    }
    std::string out;
    // The limit counts one place more than the text may fill: with 5, "abcdefgh" comes out as the
    // four characters "abcd". Cutting is not an error, so the call still returns true and no box
    // appears.
    EXPECT_TRUE(extract_address("abcdefgh", out, 5));
    EXPECT_EQ(out, "abcd");
    EXPECT_TRUE(h.boxes.empty());
}

TEST(AddressExtract, UnbalancedQuoteOrParenthesisIsError69) {
    for (const char* typed : {"\"John <j@x>", "j@x (comment", "j@x ((a)"}) {
        // A new host for each input makes sure that the error seen was raised by this input and
        // not by the one before.
        test::recording_host h;
        std::string out;
        EXPECT_FALSE(extract_address(typed, out)) << typed;
        EXPECT_TRUE(h.saw("error", error_bad_address)) << typed;
    }
}

TEST(AddressClassify, Table) {
    address_environment none;
    address_environment mhs;
    mhs.mhs_flags = mhs_available;
    address_environment inet_at;
    inet_at.internet_flags = inet_at_is_internet;
    using ac = address_class;
    // The prefix is the number of leading characters that are not part of the address proper, 4
    // for "MHS:" and 1 for the @ of a list file. A leading @ does not settle the class: a colon
    // route or a percent sign after it makes the address an internet one. Blanks around the @ or
    // braces mean MHS even where @ stands for the internet.
    struct row {
        const char* address;
        const address_environment* env;
        ac cls;
        std::size_t prefix;
    } rows[] = {
        {"MHS:x", &none, ac::mhs, 4},
        {"dm:alice", &none, ac::local, 3},
        {"IN:alice", &none, ac::internet, 3},
        {"nb:news", &none, ac::noticeboard, 3},
        {"@friends", &none, ac::list_file, 1},
        {"@host1:user@host2", &none, ac::internet, 0},
        {"@a%b", &none, ac::internet, 0},
        {"#STAFF", &none, ac::group, 0},
        {"user @ wg", &inet_at, ac::mhs, 0},
        {"{a}@b", &inet_at, ac::mhs, 0},
        {"a@b.org", &none, ac::undeliverable, 0},
        {"a@b.org", &inet_at, ac::internet, 0},
        {"a@b.org", &mhs, ac::mhs, 0},
        {"host!user", &none, ac::internet, 0},
        {"alice", &none, ac::local, 0},
        {"alice", &mhs, ac::local, 0},
    };
    for (const row& r : rows) {
        classification c = classify_address(r.address, *r.env);
        EXPECT_EQ(c.cls, r.cls) << r.address;
        EXPECT_EQ(c.prefix, r.prefix) << r.address;
    }
    address_environment bare_mhs;
    // A name without @ goes to MHS only when mhs_bare_names is set as well; with mhs_available
    // alone the table above keeps "alice" local.
    bare_mhs.mhs_flags = mhs_available | mhs_bare_names;
    EXPECT_EQ(classify_address("alice", bare_mhs).cls, ac::mhs);
    address_environment gateway;
    // The callback gets the part before the slash, "FAX", and a known gateway makes the address
    // local although it holds an @.
    gateway.is_gateway = [](std::string_view g) { return g == "FAX"; };
    EXPECT_EQ(classify_address("FAX/123@x", gateway).cls, ac::local);
}

// Addresses taken from a received message cannot choose a transport, read
// a list file, mail a group or post to a noticeboard.
TEST(AddressClassify, ReceivedAddressesHaveNoPrefixesOrListForms) {
    address_environment inet_at;
    inet_at.internet_flags = inet_at_is_internet;
    for (const char* a : {"@passwd", "#EVERYONE"}) {
        EXPECT_EQ(classify_address(a, inet_at, address_origin::received).cls,
                  address_class::undeliverable) << a;
    }
    // The prefix is not honoured in a received address, so it stays part of a local name and its
    // length is reported as 0.
    classification nb = classify_address("NB:general", inet_at, address_origin::received);
    EXPECT_EQ(nb.cls, address_class::local);
    EXPECT_EQ(nb.prefix, 0u);
    EXPECT_EQ(classify_address("DM:x@y.org", inet_at, address_origin::received).cls,
              address_class::internet);

    test::recording_host h;
    std::string bare;
    // The quoted name goes away here, while a typed "Team" @team keeps it. Extraction itself
    // succeeds; it is the validation below that turns the list reference down.
    EXPECT_TRUE(extract_address("\"List\" @list", bare, 256, address_origin::received));
    EXPECT_EQ(bare, "@list");
    EXPECT_TRUE(extract_address("DM:alice", bare, 256, address_origin::received));
    EXPECT_EQ(bare, "DM:alice");
    EXPECT_FALSE(validate_address_list("@list", inet_at, address_origin::received));
    EXPECT_TRUE(h.saw("error", error_undeliverable));
}

class AddressValidation : public ::testing::Test {
protected:
    void SetUp() override {
        program().module_less = true;
        // The mailbox configuration, program state and identity are shared by the whole process,
        // so they are set again before each test.
        mailbox_configuration().flags = 0;
        identity().user_name = "ALICE";
        identity().home_dir = home.path();
    }
    test::temp_dir home;
};

// Each failing row must raise exactly one box. Its argument is not the same for all classes: an
// unknown user is reported in upper case, a list or group without its @ or #, and other addresses
// as typed.
TEST_F(AddressValidation, ReportsTheFirstFailureByClass) {
    home.write("FRIENDS", "bob\n");
    address_environment env;
    struct row {
        const char* list;
        bool ok;
        int error;
        const char* argument;
    } rows[] = {
        {"alice", true, 0, ""},
        {"Alice <alice>, DM:alice", true, 0, ""},
        {"alice, carol", false, error_unknown_user, "CAROL"},
        {"x@y.org", false, error_undeliverable, "x@y.org"},
        {"MHS:x", false, error_no_mhs, "MHS:x"},
        {"IN:x@y.org", false, error_no_internet_gateway, "IN:x@y.org"},
        {"@nobody", false, error_no_list_file, "nobody"},
        {"@friends", true, 0, ""},  // list names ignore case, as delivery upper-cases them
        {"@FRIENDS", true, 0, ""},
        {"#STAFF", false, error_unknown_group, "STAFF"},
        {"NB:news", false, error_undeliverable, "NB:news"},
        {"\"open <a>", false, error_bad_address, "\"open <a>"},
        {"", false, 0, ""},
    };
    for (const row& r : rows) {
        test::recording_host h;
        EXPECT_EQ(validate_address_list(r.list, env), r.ok) << r.list;
        // An empty list is refused without a box, which is why the expected error is tested here
        // and not the expected result.
        if (r.error) {
            ASSERT_EQ(h.boxes.size(), 1u) << r.list;
            EXPECT_EQ(h.boxes[0].number, r.error) << r.list;
            EXPECT_EQ(h.boxes[0].a, r.argument) << r.list;
        } else {
            EXPECT_TRUE(h.boxes.empty()) << r.list;
        }
    }
}

// Holds copies of the values, because the record handed to the dispatcher is used again for the
// next member and would show its later contents.
struct delivered {
    std::string typed, address;
    std::uint32_t flags;
};

class ListFile : public AddressValidation {
protected:
    // Expands the list called name and returns the members in the order they were dispatched. The
    // result of the outermost expansion is left in ok; results of nested ones are ignored.
    std::vector<delivered> expand(std::string_view name, outgoing_record& r) {
        std::vector<delivered> out;
        r.address = "@" + std::string(name);
        // Declared before it is assigned so that the lambda can capture it by reference and pass
        // itself on to nested lists.
        address_dispatch d;
        d = [&](outgoing_record& rec) {
            if (classify_address(rec.address, address_environment{}).cls == address_class::list_file) {
                // The nested expansion works on this same record, so the address is put back
                // before control returns to the list that referred to it.
                std::string keep = rec.address;
                expand_list_file(rec, d);
                rec.address = keep;
                return;
            }
            out.push_back({rec.typed_address, rec.address, rec.flags_word});
        };
        ok = expand_list_file(r, d);
        return out;
    }
    bool ok = false;
};

// Comment lines, the line with a leading blank and the one starting with \xD2 deliver nothing,
// which leaves three entries. \CC applies to carol until \TO changes the role back. \SENDER adds
// team-list as an entry of its own with role_raw, and dave, coming after it, is marked
// flag_suppressed.
TEST_F(ListFile, CommandsRolesAndSender) {
    home.write("TEAM",
               "; a comment\n* another\n bob\n\n"
               "\\CC\n\"Carol C\" <carol>\n"
               "\\SIGNATURE 2\n\\URGENT yes\n\\REPLYTO lists@x.org\n"
               "\\TO\n\\SENDER team-list\n"
               "dave\n\xD2skipped\n");
    outgoing_record r;
    r.flags_word = role_to;
    auto got = expand("TEAM", r);
    ASSERT_TRUE(ok);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].typed, "\"Carol C\" <carol>");
    EXPECT_EQ(got[0].address, "carol");
    EXPECT_EQ(got[0].flags & role_mask, role_cc);
    EXPECT_EQ(got[1].address, "team-list");
    EXPECT_EQ(got[1].flags & (role_raw | role_to | flag_suppressed), role_raw | role_to);
    EXPECT_EQ(got[2].address, "dave");
    EXPECT_EQ(got[2].flags & (role_raw | flag_suppressed), flag_suppressed);
    // The file counts signatures from 1 and the record from 0, so \SIGNATURE 2 gives 1; \SIGNATURE
    // 0 sets no_signature instead.
    EXPECT_EQ(r.signature, 1);
    EXPECT_FALSE(r.no_signature);
    EXPECT_TRUE(r.urgent);
    EXPECT_EQ(r.reply_to, "lists@x.org");
    EXPECT_EQ(r.flags_word, role_to);  // restored when the file is done

    home.write("NOSIG", "\\SIGNATURE 0\n");
    outgoing_record s;
    expand("NOSIG", s);
    EXPECT_TRUE(s.no_signature);
}

TEST_F(ListFile, LoopIsStoppedAtOnceAndChainsAtDepthSix) {
    home.write("LOOP", "x\n@LOOP\n");
    test::recording_host h;
    outgoing_record r;
    // x is delivered, then the reference back to the open LOOP is refused with a single box, so
    // the count is 1.
    EXPECT_EQ(expand("LOOP", r).size(), 1u);
    EXPECT_EQ(h.boxes.size(), 1u);
    EXPECT_TRUE(h.saw("error", error_list_nesting));
    // The loop is undone when the file closes: the same file expands again.
    EXPECT_EQ(expand("LOOP", r).size(), 1u);
    // Distinct lists nested eight deep stop at the sixth.
    for (int i = 1; i <= 8; ++i) home.write("L" + std::to_string(i), "x\n@L" + std::to_string(i + 1) + "\n");
    // L1 to L6 each deliver one x; the reference from L6 to L7 is refused, which makes six.
    EXPECT_EQ(expand("L1", r).size(), 6u);
}

TEST_F(ListFile, ReferencesReachOnlyTheListDirectories) {
    test::temp_dir elsewhere;
    std::string outside = elsewhere.write("SECRET.DML", "mallory\n");
    home.write("sub/INNER.DML", "eve\n");
    test::recording_host h;
    outgoing_record r;
    // The first three names lead to files that were just written, so the refusal comes from where
    // they are and not from their being absent.
    for (std::string name : {outside, std::string("../") + std::string(file_name_part(elsewhere.path())) + "/SECRET.DML",
                             std::string("sub/INNER.DML"), std::string("/etc/passwd")}) {
        EXPECT_TRUE(expand(name, r).empty()) << name;
        EXPECT_FALSE(ok) << name;
    }
    home.write("MINE.DML", "bob\n");
    // "mine" is found as MINE.DML, in upper case and with the extension added. A full path is
    // accepted too when it points into the home directory.
    EXPECT_EQ(expand("mine", r).size(), 1u);
    EXPECT_EQ(expand(home.file("MINE.DML"), r).size(), 1u);
}

TEST_F(ListFile, MissingFileAndOverlongLineAreReported) {
    test::recording_host h;
    outgoing_record r;
    EXPECT_TRUE(expand("NONE", r).empty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(h.saw("error", error_no_list_file));
    // The overlong line costs only itself: it is reported as a bad address and reading goes on
    // with bob.
    home.write("LONG", std::string(200, 'a') + "\nbob\n");
    auto got = expand("LONG", r);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].address, "bob");
    EXPECT_TRUE(h.saw("error", error_bad_address));
}

TEST(OutgoingRecord, CopyOwnsTextsAndAttachmentsButSharesHeaderLists) {
    auto r = new_record(false);
    r->to = "bob";
    r->attachments = std::make_shared<attachment_list>(list_mode::hold_copy, max_composed_attachments);
    attachment_entry a;
    a.path = "/tmp/a.bin";
    r->attachments->append(a);
    r->extra_headers = std::make_shared<line_list>();
    auto c = copy_record(*r);
    ASSERT_TRUE(c);
    c->to = "carol";
    // Changing the entry through the copy must leave the original alone, so the attachment list
    // and its entries are duplicated and not just the pointer to them.
    c->attachments->first()->item->path = "/tmp/b.bin";
    EXPECT_EQ(r->to, "bob");
    EXPECT_EQ(r->attachments->first()->item->path, "/tmp/a.bin");
    EXPECT_EQ(c->extra_headers, r->extra_headers);
    // With these two flags the record survives with its texts and attachments gone;
    // free_everything also resets the caller's pointer.
    free_record(r, free_texts | free_attachments);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->to.empty());
    EXPECT_FALSE(r->attachments);
    free_record(r, free_everything);
    EXPECT_FALSE(r);
    // The name sent along is the last part of the path unless send_name is set, which then wins.
    a.path = "/x/y/file.pdf";
    EXPECT_EQ(announced_name(a), "file.pdf");
    a.send_name = "report.pdf";
    EXPECT_EQ(announced_name(a), "report.pdf");
}

}  // namespace
}  // namespace dm
