/*
 * Checks how a module name such as "W32NW4.DLL" becomes a shared object's name, is looked up in
 * given directories and is opened, and that files or directories others could change are turned
 * down. Copies of the C maths library stand in for modules, so opening and symbol lookup work on a
 * real object. Checks that change a file's owner or group run only as root and are passed over
 * otherwise.
 */
#include "platform/library.h"

#include <dlfcn.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "recording_host.h"
#include "temp_dir.h"

namespace dm {
namespace {

// A real shared library to copy into test directories: the C maths library.
std::string maths_library() {
    Dl_info info{};
    // The typed pointer picks the double version among the overloads of cos.
    double (*cosine)(double) = &::cos;
    // dladdr names the loaded file that holds an address; without an answer the result is empty.
    if (!dladdr(reinterpret_cast<void*>(cosine), &info) || !info.dli_fname) return {};
    return info.dli_fname;
}

std::string copy_library(const test::temp_dir& d, const std::string& name) {
    auto bytes = read_file(maths_library());
    if (!bytes) return {};
    auto path = d.write(name, *bytes);
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST(Library, NamesMapToSharedObjects) {
    // The directory and an extension of DLL in either case are dropped, and a name already ending
    // in ".so" stays as it is.
    EXPECT_EQ(library_file_name("W32NW4.DLL"), "W32NW4.so");
    EXPECT_EQ(library_file_name("c:\\dmail\\WINDMIF.dll"), "WINDMIF.so");
    EXPECT_EQ(library_file_name("WINDMIF"), "WINDMIF.so");
    EXPECT_EQ(library_file_name("x.so"), "x.so");
}

TEST(Library, FoundIgnoringCaseOnlyInNamedAbsoluteDirectories) {
    test::temp_dir d;
    ASSERT_FALSE(copy_library(d, "w32nw4.SO").empty());
    // The empty and the relative entry are passed over without ending the search, so the third one
    // is still reached.
    std::string dirs[] = {"", "relative", d.path()};
    auto found = find_library("W32NW4.DLL", dirs);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, d.file("w32nw4.SO"));
    std::string relative[] = {"."};
    EXPECT_FALSE(find_library("W32NW4.DLL", relative));
    EXPECT_EQ(find_library_at(d.path(), "W32NW4.DLL"), found);
    // The path may also name the file itself, again ignoring case, and then the module name plays
    // no part.
    EXPECT_EQ(find_library_at(d.file("W32NW4.DLL"), "OTHER.DLL"), found);

    library lib;
    ASSERT_TRUE(lib.open(*found)) << lib.error();
    auto cosine = reinterpret_cast<double (*)(double)>(lib.symbol("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(lib.symbol("no_such_entry"), nullptr);
}

TEST(Library, WritableByOthersIsSkippedWithWarning) {
    test::recording_host host;
    test::temp_dir d;
    auto path = copy_library(d, "MOD.so");
    ASSERT_FALSE(path.empty());
    std::string dirs[] = {d.path()};

    ::chmod(path.c_str(), 0757);
    EXPECT_FALSE(find_library("MOD.DLL", dirs));
    library lib;
    // open() makes the check itself, so a path that did not come from find_library is held to the
    // same rule.
    EXPECT_FALSE(lib.open(path));
    EXPECT_TRUE(host.saw("warning", 701));
    // Only root can give the file to a group chosen at will.
    if (::getuid() == 0) {  // group write on a group others may be in
        ASSERT_EQ(::chown(path.c_str(), 0, 54321), 0);
        ::chmod(path.c_str(), 0775);
        EXPECT_EQ(check_trust(path), trust::untrusted);
        ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
        const group* root_group = ::getgrgid(0);
        // An empty member list means the group lets nobody else in. On a machine where it has
        // members the answer would differ, so the check is left out there.
        if (root_group && root_group->gr_mem && !root_group->gr_mem[0]) {
            EXPECT_EQ(check_trust(path), trust::trusted);  // root's own group, no one else in it
        }
    }

    ::chmod(path.c_str(), 0755);
    ::chmod(d.path().c_str(), 0777);  // anyone could swap the file in this directory
    // The file is back to 0755, so the directory's mode alone causes the refusal.
    EXPECT_FALSE(find_library("MOD.DLL", dirs));
    EXPECT_FALSE(lib.open(path));
    ::chmod(d.path().c_str(), 0700);
    EXPECT_TRUE(lib.open(path));
}

TEST(Library, ForeignOwnerIsUntrusted) {
    test::temp_dir d;
    auto path = d.write("f", "x");
    EXPECT_EQ(check_trust(path), trust::trusted);
    EXPECT_EQ(check_trust(d.file("none")), trust::missing);
    // The second argument asks for a directory, so an existing file counts as missing.
    EXPECT_EQ(check_trust(path, true), trust::missing);  // a file is no directory
    if (::getuid() == 0) {
        // The new owner is neither root nor the user running the test.
        ASSERT_EQ(::chown(path.c_str(), 12345, 12345), 0);
        EXPECT_EQ(check_trust(path), trust::untrusted);
    }
}

}  // namespace
}  // namespace dm
