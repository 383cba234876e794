// The tool's command line is read as it always was: options anywhere, "--" and "-" as
// arguments, long options with "=" or the next argument, short ones run together, and
// the same problems named in the same words.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Each value is the position of that option in the table given to CCommandLine below, so the two
// lists must keep the same order.
enum : std::size_t
{
    kHelp,
    kVersion,
    kSize,
    kScroll,
};

// For a case that should fail, positional and size are not compared. The error text and help are
// compared in both kinds, so a case that parses must leave an empty error.
struct Case
{
    std::vector<std::string> args; // after the program's name
    bool ok;
    std::string error;
    std::vector<std::string> positional;
    std::string size; // the value of -s/--size, "(unset)" when not given
    bool help = false;
};

TEST(CommandLineTest, ReadsOptionsAndArgumentsAsTheToolAlwaysHas)
{
    const std::string unset = "(unset)";
    // "--s=7" reaches the short name through two dashes, while "-size" is the short option s
    // followed by its value "ize". In "-sh" the h is likewise the value of s and does not set
    // help.
    const Case cases[] = {
        {{"render", "a.dvk", "b.png"}, true, "", {"render", "a.dvk", "b.png"}, unset},
        {{"render", "--size", "3x4", "a"}, true, "", {"render", "a"}, "3x4"},
        {{"--size=3x4", "render"}, true, "", {"render"}, "3x4"},
        {{"--size="}, true, "", {}, ""},
        {{"--s=7"}, true, "", {}, "7"},
        {{"-s64"}, true, "", {}, "64"},
        {{"-s=64"}, true, "", {}, "64"},
        {{"-s=5=6"}, true, "", {}, "5=6"},
        {{"-sh"}, true, "", {}, "h"},
        {{"-hs", "9"}, true, "", {}, "9", true},
        {{"-s", "1", "-s", "2"}, true, "", {}, "2"},
        {{"--size", "--help"}, true, "", {}, "--help"},
        {{"-", "--", "-h", "--size"}, true, "", {"-", "-h", "--size"}, unset},
        {{"-size"}, true, "", {}, "ize"},
        {{"--size"}, false, "Missing value after '--size'.", {}, unset},
        {{"-hs"}, false, "Missing value after '-hs'.", {}, unset, true},
        {{"--help=1"}, false, "Unexpected value after '--help'.", {}, unset, true},
        {{"-xh=1"}, false, "Unexpected value after '-xh'.", {}, unset, true},
        {{"--bogus=3"}, false, "Unknown option 'bogus'.", {}, unset},
        {{"-xq"}, false, "Unknown options: x, q.", {}, unset},
        {{"-x=1"}, false, "Unknown options: x, =, 1.", {}, unset},
        {{"--=x", "---", "--Help"}, false, "Unknown options: , -, Help.", {}, unset},
        {{"--bogus", "--size"}, false, "Missing value after '--size'.", {}, unset},
        {{"a\xff\xfe.dvk"}, true, "", {"a\xff\xfe.dvk"}, unset},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& a : c.args) {
            name += " [" + a + "]";
        }
        SCOPED_TRACE(name);
        // The pointers refer to the strings in c.args, which outlive the parse. The first entry
        // stands for the program's name and must not turn up among the positional arguments.
        std::vector<const char*> argv{"dravek-cli"};
        for (const std::string& a : c.args) {
            argv.push_back(a.c_str());
        }
        CCommandLine line({{{"h", "help"}, false},
                           {{"version"}, false},
                           {{"s", "size"}, true},
                           {{"scroll"}, true}});
        EXPECT_EQ(line.Parse(int(argv.size()), argv.data()), c.ok);
        EXPECT_EQ(line.ErrorText(), c.error);
        if (c.ok) {
            EXPECT_EQ(line.Positional(), c.positional);
            // An option given an empty value differs from one not given: "--size=" must yield "",
            // not "(unset)".
            EXPECT_EQ(line.IsSet(kSize) ? line.Value(kSize) : unset, c.size);
        }
        // Checked after a failed parse as well: "-hs" lacks a value for s, yet h has already been
        // set by then.
        EXPECT_EQ(line.IsSet(kHelp), c.help);
        EXPECT_FALSE(line.IsSet(kVersion));
        EXPECT_FALSE(line.IsSet(kScroll));
    }
}
} // namespace
