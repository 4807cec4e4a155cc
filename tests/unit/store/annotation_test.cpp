/*
 * Checks how a note's file name comes from its message's and where the note is stored.
 */
#include "store/annotation.h"

#include <gtest/gtest.h>

#include <string>

#include "startup/identity.h"

namespace dm {
namespace {

TEST(Annotation, NoteFileFollowsTheMessageFileName) {
    // The first character becomes A; .DMN replaces or supplies the extension.
    const std::pair<std::string, std::string> cases[] = {
        {"12345678.CNM", "A2345678.DMN"}, {"X.CNM", "A.DMN"}, {"NOEXT", "AOEXT.DMN"}, {"", ""}};
    for (const auto& [message, note] : cases) EXPECT_EQ(annotation_file_name(message), note) << message;
}

TEST(Annotation, NotesLiveInTheHomeDirectory) {
    // The identity is shared state, so it is put back below for later tests.
    const std::string saved = identity().home_dir;
    identity().home_dir = "/home/ann/mail";
    EXPECT_EQ(annotation_path("12345678.CNM"), "/home/ann/mail/A2345678.DMN");
    EXPECT_EQ(annotation_path(""), "") << "a message without a file has no note";
    identity().home_dir = saved;
}

}  // namespace
}  // namespace dm
