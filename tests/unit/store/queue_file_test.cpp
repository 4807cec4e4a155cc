/*
 * Checks the text form of a queued message and the sender address that goes into it. The envelope
 * is a "$$" line with the sender, recipient lines with role letters and a blank line; the message
 * follows. The tests encode and decode a full example, then give decode older and broken
 * envelopes.
 */
#include "store/queue_file.h"

#include <gtest/gtest.h>

namespace {

TEST(QueueFile, RoundTripsByteExact) {
    dm::queue_file q;
    q.sender = "alice@mail.example";
    q.recipients = {{'T', "bob@example.test"}, {'C', "carol@example.test"}, {'B', "dave@example.test"}};
    // A leading dot, 5000 bytes without a break and 0xE9 bytes would expose dot-stuffing, line
    // folding or character conversion.
    q.message = "Subject: hi\r\n\r\n.dot line\r\n" + std::string(5000, 'x') + "\r\n\xe9t\xe9\r\n";
    std::string bytes = encode(q);
    std::string head =
        "$$ alice@mail.example\r\nT bob@example.test\r\nC carol@example.test\r\nB dave@example.test\r\n\r\n";
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    dm::queue_file back;
    ASSERT_EQ(decode(bytes, back), dm::queue_decode::ok);
    EXPECT_EQ(back, q);
}

TEST(QueueFile, DecodesOlderFormsAndRefusesBrokenOnes) {
    dm::queue_file q;
    // LF ends and a recipient line without a role letter.
    ASSERT_EQ(decode("$$ a@b\nbob@x\nC c@x\n\nbody\n", q), dm::queue_decode::ok);
    ASSERT_EQ(q.recipients.size(), 2u);
    EXPECT_EQ(q.recipients[0], (dm::queue_recipient{'T', "bob@x"}));
    EXPECT_EQ(q.recipients[1], (dm::queue_recipient{'C', "c@x"}));
    EXPECT_EQ(q.message, "body\n");
    EXPECT_EQ(decode("", q), dm::queue_decode::no_envelope);
    EXPECT_EQ(decode("From: x\r\n\r\nbody", q), dm::queue_decode::no_envelope);
    // Sender and recipient parse, but the blank line that starts the message never comes.
    EXPECT_EQ(decode("$$ a@b\r\nT c@d\r\n", q), dm::queue_decode::no_message);
}

TEST(QueueFile, SenderUsesAddressLiteralForDottedHosts) {
    EXPECT_EQ(dm::queue_sender("al", "10.1.2.3"), "al@[10.1.2.3]");
    // Three numbers are no dotted quad, so no brackets.
    EXPECT_EQ(dm::queue_sender("al", "10.1.2"), "al@10.1.2");
    EXPECT_EQ(dm::queue_sender("al", "pop.example"), "al@pop.example");
}

}  // namespace
