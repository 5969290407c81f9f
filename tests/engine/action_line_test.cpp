/*
 * Checks how one line of an action script is split into a command name and semicolon-separated
 * parameters. The table rows feed the same line to command_name and to command_params, because the
 * two judge a line separately and can disagree: a commented-out "#rotate(90)" is named "null" yet
 * still yields the parameter "90". The parameters land in a Script_com, whose count tells whether
 * the line was taken.
 */
#include "engine/core/declare.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
    std::string line;
    std::string name;                  // command_name
    // -1 means the line was refused and the command must stay as it was; 0 means a bare name
    // without brackets.
    int count;                         // command_params
    std::string params_name;           // name from command_params (when count >= 0)
    std::vector<std::string> params;
};

TEST(ActionLine, NamesAndParameters)
{
    const LineCase cases[] = {
        {"", "null", -1, "", {}},
        {"  rotate(90)\t", "rotate", 1, "rotate", {"90"}},
        {"negative", "negative", 0, "negative", {}},
        {"// rotate(90)", "null", 1, "// rotate", {"90"}},
        {"#rotate(90)", "null", 1, "#rotate", {"90"}},
        {"# comment", "null", 0, "# comment", {}},
        {"#", "#", 0, "#", {}},  // a single "#" is a name, not a comment
        {"(90)", "null", -1, "", {}},
        {"rotate()", "null", -1, "", {}},
        {"name(;)", "name", 1, "name", {""}},
        {"name(a;)", "name", 1, "name", {"a"}},
        {"name(;a)", "name", 2, "name", {"", "a"}},
        {"name(a;;b)", "name", 3, "name", {"a", "", "b"}},
        {"text(a\\chr59\\b;c)", "text", 2, "text", {"a;b", "c"}},
        {"text(a\\chr41\\ /\\chr47\\x\\chr13\\\\chr10\\;c)", "text", 2, "text", {"a) //x\r\n", "c"}},
        {"text(a(b;c)", "text", 2, "text", {"a(b", "c"}},
        {"text(a)b", "null", -1, "", {}},
        {"a(b))", "a", 1, "a", {"b)"}},  // the parameters run to the last ")"
        {"text(see (x);y)", "text", 2, "text", {"see (x)", "y"}},
        {"abc)", "", -1, "", {}},
        {"name( a ; b )", "name", 2, "name", {" a ", " b "}},
        {"p(1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20)", "p", 20, "p",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20"}},
        {"p(1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21)", "p", -1, "", {}},  // does not fit
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tv::command_name(c.line), c.name) << c.line;
        tv::Script_com com;
        com.name = "before";
        tv::command_params(c.line, com);
        EXPECT_EQ(com.count, c.count) << c.line;
        if (c.count < 0) {
            EXPECT_EQ(com.name, "before") << c.line; // untouched
            continue;
        }
        EXPECT_EQ(com.name, c.params_name) << c.line;
        // Parameters are stored from index 1: for "name(;a)" params[1] is "" and params[2] is "a".
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(com.params[i + 1], c.params[i]) << c.line << " parameter " << i + 1;
    }
}

} // namespace
