/*
 * Tests SysfsRoot and its parse helpers against small trees built with SysfsTree. The parser tests
 * are table-driven: each case gives an input, the accepted range, and either the value or the
 * AttrError expected. Each case's name is streamed into failures so the failing row can be
 * identified. The root tests place files, a directory, symlinks and a FIFO under the tree's root.
 * They check that reads and writes refuse anything other than a regular file reached directly.
 * Mode-based refusals are checked through runUnprivileged, because root bypasses mode bits.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <limits>

#include "hwmon/SysfsRoot.h"
#include "testing/SysfsTree.h"

namespace ventiq {
namespace {

using testing::SysfsTree;
// Passing kMin and kMax as the range leaves only the 64-bit bounds in force.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST(SysfsParse, IntegerIsStrictDecimal) {
    struct Case {
        const char* name;
        std::string content;
        int64_t min, max;
        std::optional<int64_t> value;
        AttrError error;
    };
    // The cases pin down the format: at most one trailing newline, an optional leading '-', and
    // digits with no leading zero. "0" is allowed only on its own, so "-0" is refused. A value
    // past 64 bits is outOfRange, not malformed, and the caller's bounds are inclusive. With
    // 0..10000, both -1 and 10001 fail, while kMax itself is accepted with the full range.
    const Case cases[] = {
        {"kernel form", "1200\n", 0, 10000, 1200, {}},
        {"no newline", "1200", 0, 10000, 1200, {}},
        {"negative millidegrees", "-5250\n", kMin, kMax, -5250, {}},
        {"largest 64-bit", "9223372036854775807\n", kMin, kMax, kMax, {}},
        {"empty", "", kMin, kMax, {}, AttrError::malformed},
        {"only a newline", "\n", kMin, kMax, {}, AttrError::malformed},
        {"only a sign", "-\n", kMin, kMax, {}, AttrError::malformed},
        {"leading space", " 12\n", kMin, kMax, {}, AttrError::malformed},
        {"trailing space", "12 \n", kMin, kMax, {}, AttrError::malformed},
        {"plus sign", "+12", kMin, kMax, {}, AttrError::malformed},
        {"two newlines", "12\n\n", kMin, kMax, {}, AttrError::malformed},
        {"hex", "0x10", kMin, kMax, {}, AttrError::malformed},
        {"leading zero", "0100\n", kMin, kMax, {}, AttrError::malformed},
        {"negative zero", "-0\n", kMin, kMax, {}, AttrError::malformed},
        {"zero", "0\n", kMin, kMax, 0, {}},
        {"fraction", "12.5\n", kMin, kMax, {}, AttrError::malformed},
        {"embedded NUL", std::string("12\0", 3), kMin, kMax, {}, AttrError::malformed},
        {"beyond 64 bits", "99999999999999999999\n", kMin, kMax, {}, AttrError::outOfRange},
        {"below the caller's range", "-1\n", 0, 10000, {}, AttrError::outOfRange},
        {"above the caller's range", "10001\n", 0, 10000, {}, AttrError::outOfRange},
    };
    for (const auto& c : cases) {
        const auto r = parseSysfsInt(c.content, c.min, c.max);
        // ASSERT ends the test when ok-ness differs, so the dereference or error() below runs only
        // on the expected branch.
        ASSERT_EQ(r.ok(), c.value.has_value()) << c.name;
        if (c.value) EXPECT_EQ(*r, *c.value) << c.name;
        else EXPECT_EQ(r.error(), c.error) << c.name << ": " << attrErrorName(r.error());
    }
}

TEST(SysfsParse, TextAndDeviceTreeStrings) {
    EXPECT_EQ(*parseSysfsText("macsmc_hwmon\n"), "macsmc_hwmon");
    EXPECT_EQ(*parseSysfsText("Fan 1"), "Fan 1");
    // parseSysfsText takes one line with at most one trailing newline. Empty text, an inner
    // newline, a NUL, a tab or a second newline are all malformed.
    for (const std::string& bad : {std::string(""), std::string("\n"), std::string("a\nb\n"), std::string("a\0b", 3),
                                  std::string("a\tb"), std::string("x\n\n")})
        EXPECT_EQ(parseSysfsText(bad).error(), AttrError::malformed) << bad;

    // Each device-tree string must end in a NUL and the list is split on them. The second input is
    // 24 bytes: two 11-character strings, each with its NUL.
    EXPECT_EQ(*parseDtStrings(std::string("F0Ac\0", 5)), std::vector<std::string>{"F0Ac"});
    EXPECT_EQ(*parseDtStrings(std::string("apple,j314s\0apple,t6000\0", 24)),
              (std::vector<std::string>{"apple,j314s", "apple,t6000"}));
    // These are refused: empty input, an unterminated string, an empty entry, and a newline inside
    // a string.
    for (const std::string& bad : {std::string(""), std::string("F0Ac"), std::string("\0", 1),
                                  std::string("a\0\0", 3), std::string("a\nb\0", 4)})
        EXPECT_EQ(parseDtStrings(bad).error(), AttrError::malformed);
}

TEST(SysfsRoot, ReadsAreBoundedAndTyped) {
    SysfsTree tree;
    tree.file("a/fan1_input", "1234\n");
    // One byte over defaultLimit is malformed, while exactly defaultLimit is read in full below.
    tree.file("a/long", std::string(SysfsRoot::defaultLimit + 1, 'x'));
    tree.file("a/exact", std::string(SysfsRoot::defaultLimit, 'x'));
    // parseSysfsInt reports twenty nines as outOfRange, yet readInt reports this 42-byte content
    // as malformed. So readInt bounds the length of a number before parsing it.
    tree.file("a/bignumber", "1" + std::string(40, '0') + "\n");
    tree.dir("a/adir");
    // The target climbs far above the tree root.
    tree.link("a/escape", "../../../../../../etc/hostname");
    tree.link("a/linked_input", "fan1_input");
    ::mkfifo((tree.root() / "a/fifo").c_str(), 0644);
    const SysfsRoot root(tree.root());

    EXPECT_EQ(*root.readInt("a/fan1_input", 0, 100000), 1234);
    EXPECT_EQ(root.readBytes("a/exact")->size(), SysfsRoot::defaultLimit);

    struct Case {
        const char* name;
        std::string rel;
        AttrError error;
    };
    // Path problems all report missing: absolute paths, "..", a path through a file, and any
    // symlink, even one inside the root. Objects that exist but are not regular files report io.
    const Case cases[] = {
        {"absent file", "a/fan9_input", AttrError::missing},
        {"path through a file", "a/fan1_input/x", AttrError::missing},
        {"absolute path", "/etc/hostname", AttrError::missing},
        {"dot-dot", "a/../a/fan1_input", AttrError::missing},
        {"longer than the limit", "a/long", AttrError::malformed},
        {"number longer than any 64-bit value", "a/bignumber", AttrError::malformed},
        {"a directory", "a/adir", AttrError::io},
        {"a FIFO does not block", "a/fifo", AttrError::io},
        {"symlinked attribute", "a/linked_input", AttrError::missing},
        {"symlink out of the root", "a/escape", AttrError::missing},
    };
    for (const auto& c : cases) {
        const auto r = root.readInt(c.rel, kMin, kMax);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name << ": " << attrErrorName(r.error());
    }
    // resolve refuses the escaping link too, rather than returning a path outside the root.
    EXPECT_EQ(root.resolve("a/escape").error(), AttrError::missing);
}

TEST(SysfsRoot, WritesAndTheirRefusals) {
    SysfsTree tree;
    tree.file("fan1_target", "0\n");
    tree.file("fan2_target", "0\n", 0444);
    tree.file("unreadable", "1\n", 0200);
    const SysfsRoot root(tree.root());

    // The value is written as bare digits: reading back gives "2400" with no newline.
    ASSERT_TRUE(root.writeInt("fan1_target", 2400));
    EXPECT_EQ(tree.read("fan1_target"), "2400");
    // Writing an absent attribute reports missing instead of creating the file.
    EXPECT_EQ(root.writeInt("fan9_target", 1).error(), AttrError::missing);

    // Root ignores file modes, so the refusals are checked as nobody.
    EXPECT_TRUE(testing::runUnprivileged([&] {
        // Both refusals are folded into one bool, because only the lambda's result leaves the
        // unprivileged context.
        const auto write = root.writeInt("fan2_target", 2400);
        const auto read = root.readInt("unreadable", 0, 1);
        return !write && write.error() == AttrError::permission && !read && read.error() == AttrError::permission;
    }));
    // The refused write left the original content untouched, newline included.
    EXPECT_EQ(tree.read("fan2_target"), "0\n");
}

TEST(SysfsRoot, BoolParameterAndListing) {
    SysfsTree tree;
    tree.file("p/on", "Y\n");
    tree.file("p/off", "N\n");
    // readBool accepts only the "Y" and "N" forms; "yes" is malformed.
    tree.file("p/odd", "yes\n");
    const SysfsRoot root(tree.root());
    EXPECT_TRUE(*root.readBool("p/on"));
    EXPECT_FALSE(*root.readBool("p/off"));
    EXPECT_EQ(root.readBool("p/odd").error(), AttrError::malformed);
    // entries lists names sorted, not in creation order, and reports missing for an absent
    // directory.
    EXPECT_EQ(*root.entries("p"), (std::vector<std::string>{"odd", "off", "on"}));
    EXPECT_EQ(root.entries("nope").error(), AttrError::missing);
}

}  // namespace
}  // namespace ventiq
