// The entry made for the sender of a message dropped on an address book.
#include <gtest/gtest.h>

#include "addressing/book_from_message.h"

namespace dm {
namespace {

TEST(EntryOfSender, TakesOrganizationNameAndWholeFromValue) {
    struct {
        const char* message;
        const char* name;
        const char* company;
        const char* email;
    } cases[] = {
        {"Subject: x\r\nFROM: \"O'Neil, Pat\" <pat@x.org>\r\nOrganization:   Acme; Ltd\r\n\r\nFrom: body@x\r\n",
         "ONeil Pat", "Acme; Ltd", "\"O'Neil, Pat\" <pat@x.org>"},
        {"From: pat@x.org (Pat: the boss)\nSubject: y\n\n", "Pat the boss", "", "pat@x.org (Pat: the boss)"},
        // A folded Organization line is read whole; a header without From
        // gives an empty name and address.
        {"Organization: Very\n Long Name\n\n", "", "Very Long Name", ""},
    };
    for (const auto& c : cases) {
        book_entry e = entry_of_sender(c.message);
        EXPECT_EQ(e.name, c.name) << c.message;
        EXPECT_EQ(e.company, c.company) << c.message;
        EXPECT_EQ(e.email, c.email) << c.message;
    }
    // Each field is cut to what its record holds.
    book_entry e = entry_of_sender("From: " + std::string(150, 'a') + "\nOrganization: " + std::string(60, 'o') + "\n\n");
    EXPECT_EQ(e.email.size(), 99u);
    EXPECT_EQ(e.company.size(), 39u);
    EXPECT_LE(e.name.size(), 39u);
}

}  // namespace
}  // namespace dm
