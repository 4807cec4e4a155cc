/*
 * Follows distribution list files from text to editor contents and back, and through the
 * operations that change them on disk. Settings directives become fields of list_contents, and the
 * remaining lines are kept in order as they stand. Adding and removing compare bare addresses and
 * leave the file alone when nothing changes. A save hands back the version obtained when the list
 * was read, which is how a change made in between is noticed.
 */
#include "addressing/distribution_list.h"

#include <gtest/gtest.h>

#include "book_support.h"
#include "platform/fs.h"
#include "platform/safe_file.h"

namespace dm {
namespace {

using Lists = test::Books;

TEST_F(Lists, EditorRoundTripKeepsUnknownDirectivesAndComments) {
    std::string text =
        "\\title Team\n\\urgent yes\n\\SIGNATURE 3\n\\REPLYTO r@x\nbob\n\\CC\n; note\n\"Carol\" <carol@x>\n";
    list_contents l = parse_list(text);
    EXPECT_TRUE(l.has_title);
    EXPECT_EQ(l.title, "Team");
    EXPECT_TRUE(l.urgent);
    EXPECT_EQ(l.signature, 3);
    EXPECT_EQ(l.reply_to, "r@x");
    EXPECT_EQ(l.lines, (std::vector<std::string>{"bob", "\\CC", "; note", "\"Carol\" <carol@x>"}));
    // The settings come first in a fixed order, whatever their order in the source: \REPLYTO moves
    // ahead of \URGENT, keywords become upper case and "yes" becomes "Y". Other lines follow
    // unchanged.
    EXPECT_EQ(format_list(l),
              "\\TITLE Team\n\\REPLYTO r@x\n\\URGENT Y\n\\SIGNATURE 3\nbob\n\\CC\n; note\n\"Carol\" <carol@x>\n");
    EXPECT_EQ(parse_list(format_list(l)).lines, l.lines);

    list_contents untitled = parse_list("alice\r\nbob\r\n");
    EXPECT_FALSE(untitled.has_title);
    EXPECT_EQ(untitled.lines, (std::vector<std::string>{"alice", "bob"}));
    // Without a \title line the list goes by its file name, less the extension.
    std::string path = home.write("PALS.DML", "alice\n");
    EXPECT_EQ(list_title(path), "PALS");
}

TEST_F(Lists, AddingValidatesAndKeepsOneOfEachBareAddress) {
    std::string path = home.write("L.DML", "\\title L\n\"Bob B\" <bob@x.org>\n* bob@y\n");
    // Each of these would be read as something other than one address: a directive, a comment, a
    // reference to another list or, with a line break inside, two lines of the file.
    for (const char* bad : {"\\TO", ";x", "*x", "@OTHER", "#GROUP", " lead", "", "a\n\\CC", "a\rb"})
        EXPECT_FALSE(add_address_to_list(path, bad)) << bad;
    file_version before = version_of(path);
    EXPECT_TRUE(add_address_to_list(path, "BOB@X.ORG"));  // present, by its bare form
    // An unchanged version shows that the file was not rewritten, although the call reports
    // success.
    EXPECT_EQ(version_of(path), before);
    EXPECT_TRUE(add_address_to_list(path, "bob@y"));  // the "*" line is a comment
    EXPECT_EQ(*read_file(path), "\\title L\n\"Bob B\" <bob@x.org>\n* bob@y\nbob@y\n");
}

TEST_F(Lists, RemovingRewritesOnlyWhenSomethingWent) {
    std::string path = home.write("L.DML", "\\title L\nann@x\n\"Ann\" <ANN@x>\ncy@x\n");
    file_version before = version_of(path);
    EXPECT_TRUE(remove_address_from_list(path, "nobody@x"));
    EXPECT_EQ(version_of(path), before);
    // The argument is reduced to ann@x and compared without regard to case, so both the plain line
    // and the one with a display name go.
    EXPECT_TRUE(remove_address_from_list(path, "Ann <ann@x>"));
    EXPECT_EQ(*read_file(path), "\\title L\ncy@x\n");
    // Adding to a list does not create it; a missing file is a failure.
    EXPECT_FALSE(add_address_to_list(home.file("NONE.DML"), "x@y"));
}

TEST_F(Lists, ASaveNoticesAChangeMadeSinceTheEditorReadTheList) {
    std::string path = home.write("L.DML", "\\title L\nann@x\n");
    // read_list fills this in with the version of the file it read, and save_list compares it with
    // the file as it then is.
    file_version read;
    auto l = read_list(path, &read);
    ASSERT_TRUE(l);
    l->lines.push_back("mine@x");
    ASSERT_TRUE(add_address_to_list(path, "theirs@x"));  // someone else, meanwhile
    EXPECT_EQ(save_list(path, *l, read), save_outcome::changed_meanwhile);
    EXPECT_NE(read_file(path)->find("theirs@x"), std::string::npos);
    // The last argument saves regardless of the version, so the editor's copy replaces the file
    // and the line added meanwhile is lost.
    EXPECT_EQ(save_list(path, *l, read, true), save_outcome::saved);
    EXPECT_EQ(read_file(path)->find("theirs@x"), std::string::npos);
    // The save changed the file, so the version from the first reading no longer fits and a new
    // one is needed for an ordinary save.
    file_version now = version_of(path);
    EXPECT_EQ(save_list(path, *l, now), save_outcome::saved);
}

TEST(ListSender, ReplyToElseFromAsReceived) {
    struct row {
        const char* message;
        const char* sender;
    } rows[] = {
        {"From: Ann <ann@x.org>\r\nSubject: hi\r\n\r\nFrom: body@x\r\n", "ann@x.org"},
        {"From: ann@x.org\nReply-To:\n  \"Lists\" <lists@x.org>\n\n", "lists@x.org"},  // folded
        {"Subject: none\r\n\r\n", ""},
        {"From: @TEAM\r\n\r\n", ""},  // a received "@file" is no list to add
        {"From: \"open <a@b>\r\n\r\n", ""},
    };
    // Only the header counts, so the From line in the body of the first message is ignored. A
    // missing sender, an "@" reference and an unclosed quote all give an empty string.
    for (const row& r : rows) EXPECT_EQ(sender_of_message(r.message), r.sender) << r.message;
}

TEST_F(Lists, ManagerListsReferencesAndCreation) {
    home.write("B.DML", "\\title beta\n");
    shared.write("A.DML", "\\TITLE Alpha\n");
    home.write("NOTES.TXT", "\\title not a list\n");
    auto lists = all_lists();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].title, "Alpha");
    EXPECT_TRUE(lists[0].system_wide);
    // A shared list is referred to by its full path, one in the home directory by its file name
    // alone.
    EXPECT_EQ(list_reference(lists[0]), "@" + shared.file("A.DML"));
    EXPECT_EQ(list_reference(lists[1]), "@B.DML");

    auto named = create_list("Friends", "pals.txt", false);
    ASSERT_TRUE(named);
    // The wanted name is put in upper case and its extension replaced, so "pals.txt" becomes
    // PALS.DML. That is why "PALS" below is already taken.
    EXPECT_EQ(*named, home.file("PALS.DML"));
    EXPECT_EQ(*read_file(*named), "\\title Friends\n");
    EXPECT_FALSE(create_list("Again", "PALS", false));
    EXPECT_FALSE(create_list("", "", false));
    EXPECT_FALSE(create_list("Sneaky", "a/b", false));
    // With no file name given, one beginning with LIST is made up; true places the list in the
    // shared directory.
    auto generated = create_list("Club", "", true);
    ASSERT_TRUE(generated);
    EXPECT_EQ(directory_part(*generated), shared.path());
    EXPECT_EQ(file_name_part(*generated).substr(0, 4), "LIST");

    ASSERT_TRUE(add_address_to_list(*named, "ann@x"));
    auto copy = duplicate_list(*named, "Copy", "COPY", false);
    ASSERT_TRUE(copy);
    // The copy gets its own title in place of the old one and keeps the addresses.
    EXPECT_EQ(*read_file(*copy), "\\title Copy\nann@x\n");
}

}  // namespace
}  // namespace dm
