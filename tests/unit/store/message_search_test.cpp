/*
 * Covers searching in two steps: the typed text is first prepared (cut, upper-cased, converted),
 * then matched against single lines or against whole messages of an open folder. The matching
 * functions expect prepared text. A last argument of true limits the search to the header.
 */
#include "store/message_search.h"

#include "store_fixture.h"

namespace dm {
namespace {

using test::message;

class MessageSearch : public test::store_test {};

TEST_F(MessageSearch, SearchTextIsCutUpperCasedAndOem) {
    EXPECT_EQ(prepare_find_text("lunch"), "LUNCH");
    EXPECT_EQ(prepare_find_text(std::string(30, 'a')), std::string(find_text_capacity, 'A'));
    EXPECT_EQ(prepare_find_text("\xe7"), "\x80") << "ANSI c-cedilla becomes the OEM capital";
}

TEST_F(MessageSearch, LinesMatchAsSubstringOrWholeExpression) {
    const std::string lunch = prepare_find_text("lunch");
    EXPECT_TRUE(find_line_matches(lunch, "Subject: Lunch today"));
    EXPECT_FALSE(find_line_matches(lunch, "Subject: Dinner"));
    // The star turns the text into an expression. It has to cover the line from its first
    // character, so a leading "Re: " is enough to make it fail.
    const std::string expression = prepare_find_text("subject: l*");
    EXPECT_TRUE(find_line_matches(expression, "Subject: Lunch today"));
    EXPECT_FALSE(find_line_matches(expression, "Re: Subject: Lunch")) << "an expression matches the whole line";
}

TEST_F(MessageSearch, MessagesAreReadToTheEndOrUpToTheBody) {
    std::string f = folder_with("A.DMM", {message("ann@x", "Lunch", "the menu is soup\n"),
                                          message("bob@x", "Dinner", "no lunch today\n")});
    int n = open_folder(f);
    ASSERT_NE(n, 0);
    auto list = load_folder_list(n);
    ASSERT_EQ(list.size(), 2u);
    const std::string lunch = prepare_find_text("lunch");
    EXPECT_TRUE(message_matches(list[0], n, lunch, true));
    EXPECT_TRUE(message_matches(list[1], n, lunch, false));
    EXPECT_FALSE(message_matches(list[1], n, lunch, true)) << "the body is not searched";
    // "*SOUP" needs a line that ends in the word, which is the body line "the menu is soup"; with
    // the body left out, no line fits.
    EXPECT_TRUE(message_matches(list[0], n, prepare_find_text("*SOUP"), false));
    EXPECT_FALSE(message_matches(list[0], n, prepare_find_text("*SOUP"), true));
}

// "Köln" sent as an encoded word (UTF-8 base64, Latin-1 Q) is found in the
// header by its decoded text, as typed in the ANSI set; the body's text is
// not decoded as a header.
TEST_F(MessageSearch, EncodedWordsInHeadersMatchByTheirDecodedText) {
    std::string f = folder_with("A.DMM", {message("ann@x", "=?UTF-8?B?S8O2bG4=?= trip", "plain body\n"),
                                          message("bob@x", "=?ISO-8859-1?Q?K=F6ln?= again", "b\n"),
                                          message("cy@x", "Bonn", "=?ISO-8859-1?Q?K=F6ln?=\n")});
    int n = open_folder(f);
    ASSERT_NE(n, 0);
    auto list = load_folder_list(n);
    ASSERT_EQ(list.size(), 3u);
    const std::string koeln = prepare_find_text("K\xF6ln");
    // The base64 word holds the bytes 4B C3 B6 6C 6E and the Q word 4B F6 6C 6E. The typed text
    // has F6 too, so the first subject matches only if its character set is converted as well.
    EXPECT_TRUE(message_matches(list[0], n, koeln, true));
    EXPECT_TRUE(message_matches(list[1], n, koeln, true));
    EXPECT_TRUE(message_matches(list[1], n, prepare_find_text("subject: k\xF6ln*"), true));
    EXPECT_FALSE(message_matches(list[2], n, koeln, false));
}

}  // namespace
}  // namespace dm
