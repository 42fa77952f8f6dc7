/*
 * Checks how option values are picked out of an argument vector and which texts count as numbers.
 * Tables of cases pair an argument list with the results expected from the find, string, integer
 * and floating functions, so one input shows where the four answers part. The defaults -99, -99.5
 * and "def" differ from the values parsed elsewhere in the tables, so getting one back means the
 * value was absent or not accepted. The number recognisers are then called directly on single
 * texts, without an argument vector.
 */
#include "ascii/parse_cmd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// An argument vector as main receives it, built from literals. Each argument is a heap block
// of exactly its length, so that the sanitizer sees any read past its end.
class Args {
 public:
  // Growing text_ moves the owning pointers but not the blocks they own, so addresses already
  // stored in pointers_ stay valid while later words are added.
  Args(std::initializer_list<const char *> words) {
    for (const char *w : words) {
      const size_t size = std::strlen(w) + 1;
      // The size counts the terminating zero, so "-d" takes 3 bytes and a read of a fourth is
      // outside the block.
      text_.emplace_back(new char[size]);
      std::memcpy(text_.back().get(), w, size);
      pointers_.push_back(text_.back().get());
    }
  }
  int count() const { return static_cast<int>(pointers_.size()); }
  // No null entry follows the last argument, unlike the vector main receives, so a callee has to
  // stop at count().
  char **vector() { return pointers_.data(); }

 private:
  std::vector<std::unique_ptr<char[]>> text_;
  std::vector<char *> pointers_;
};

TEST(ParseCmd, NamedOptions) {
  struct Case {
    Args args;
    const char *opt;
    // Position of the option, not of its value, and -1 when it is not found. An option given last
    // is still found, though the parse functions then return their defaults.
    int index;            // kb_FindArgument_String
    const char *string;   // kb_ParseString_String with default "def"
    int integer;          // kb_ParseInteger_String with default -99
    double floating;      // kb_ParseFloating_String with default -99.5
    const char *why;
  };
  // In "-fo -ft x" the search does not skip values: fo at 1 takes "-ft", while ft is found at 2
  // and takes "x". The smallest int is written as -2147483647 - 1 because 2147483648 does not fit
  // an int before the minus is applied.
  Case cases[] = {
      {{"prog", "-cb", "0.01", "-cb", "0.5"}, "cb", 3, "0.5", -99, 0.5, "last occurrence wins"},
      {{"prog", "-ib", "1e3"}, "ib", 1, "1e3", -99, 1000.0, "1e3 is a float, not an integer"},
      {{"prog", "-ib", "12."}, "ib", 1, "12.", 12, 12.0, "a trailing point is an integer"},
      {{"prog", "-ib", "12.0"}, "ib", 1, "12.0", -99, 12.0, "digits after the point"},
      {{"prog", "-ib", " -7"}, "ib", 1, " -7", -7, -7.0, "leading blank and sign"},
      {{"prog", "-ib", "12 junk"}, "ib", 1, "12 junk", 12, 12.0, "white space ends the number"},
      {{"prog", "-ib", "0x10"}, "ib", 1, "0x10", -99, -99.5, "no hexadecimal"},
      {{"prog", "-ib", ""}, "ib", 1, "", -99, -99.5, "empty value"},
      {{"prog", "-ib", "2147483647"}, "ib", 1, "2147483647", 2147483647, 2147483647.0, "int max"},
      {{"prog", "-ib", "-2147483648"}, "ib", 1, "-2147483648", -2147483647 - 1, -2147483648.0,
       "int min"},
      {{"prog", "-ib", "2147483648"}, "ib", 1, "2147483648", -99, 2147483648.0,
       "beyond int is not a number"},
      {{"prog", "-ib", "-99999999999999999999"}, "ib", 1, "-99999999999999999999", -99,
       -99999999999999999999.0, "far beyond long"},
      {{"prog", "-ft"}, "ft", 1, "def", -99, -99.5, "option given last counts as absent"},
      {{"prog", "-fo", "-ft", "x"}, "fo", 1, "-ft", -99, -99.5, "value taken whatever it is"},
      {{"prog", "-fo", "-ft", "x"}, "ft", 2, "x", -99, -99.5, "the value is also an option"},
      {{"prog", "-for", "3", "-f", "4"}, "fo", -1, "def", -99, -99.5, "whole argument only"},
      {{"prog", "/fo", "3"}, "fo", 1, "3", 3, 3.0, "slash form"},
      {{"prog", "fo", "3"}, "fo", -1, "def", -99, -99.5, "no option character"},
      {{"-fo", "3"}, "fo", 0, "3", 3, 3.0, "index 0 is searched too"},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.why);
    const int n = c.args.count();
    char **v = c.args.vector();
    EXPECT_EQ(kb_FindArgument_String(n, v, c.opt), c.index);
    EXPECT_STREQ(kb_ParseString_String(n, v, c.opt, "def"), c.string);
    EXPECT_EQ(kb_ParseInteger_String(n, v, c.opt, -99), c.integer);
    // Compared exactly, without a tolerance: the parsed text must give the very double the
    // compiler makes of the literal.
    EXPECT_EQ(kb_ParseFloating_String(n, v, c.opt, -99.5), c.floating);
  }
}

// A flag has no value, so only its being found matters: -MLE counts at index 3 although -fo
// follows it. Case and full length must match.
TEST(ParseCmd, Flags) {
  struct Case { Args args; bool set; };
  Case cases[] = {{{"prog", "-MLE"}, true},
                  {{"prog", "/MLE"}, true},
                  {{"prog", "-mle"}, false},
                  {{"prog", "-MLEX"}, false},
                  {{"prog", "MLE"}, false},
                  {{"prog", "-ft", "x", "-MLE", "-fo"}, true}};
  for (Case &c : cases) EXPECT_EQ(kb_FindArgument_String(c.args.count(), c.args.vector(), "MLE") != -1, c.set);
}

// Text glued to the letter comes before the next argument, but strings and numbers judge it
// differently. For "-dx 7" the string is "x", while both number functions pass over "x" and return
// 7.
TEST(ParseCmd, SingleLetterOptions) {
  struct Case {
    Args args;
    int index;
    const char *string;
    int integer;
    double floating;
    const char *why;
  };
  Case cases[] = {
      {{"prog", "-dabc"}, 1, "abc", -99, -99.5, "glued text"},
      {{"prog", "-d", "abc"}, 1, "abc", -99, -99.5, "next argument"},
      {{"prog", "-d"}, 1, "def", -99, -99.5, "given last"},
      {{"prog", "-d5"}, 1, "5", 5, 5.0, "glued number"},
      {{"prog", "/d", "2.5"}, 1, "2.5", -99, 2.5, "slash and next argument"},
      {{"prog", "-dx", "7"}, 1, "x", 7, 7.0, "glued text not a number: next argument"},
      {{"prog", "-d1", "-d2"}, 2, "2", 2, 2.0, "last occurrence wins"},
      {{"prog", "-e", "3"}, -1, "def", -99, -99.5, "other letter"},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.why);
    const int n = c.args.count();
    char **v = c.args.vector();
    EXPECT_EQ(kb_FindArgument(n, v, 'd'), c.index);
    EXPECT_STREQ(kb_ParseString(n, v, 'd', "def"), c.string);
    EXPECT_EQ(kb_ParseInteger(n, v, 'd', -99), c.integer);
    EXPECT_EQ(kb_ParseFloating(n, v, 'd', -99.5), c.floating);
  }
}

// The letter '\0' matches a bare "-"; its glued text is empty, never read past the end.
TEST(ParseCmd, BareDashHasNoGluedText) {
  // The character after the dash is the terminator, which equals the letter sought. Glued text
  // would start one byte beyond this two-byte block, so the value has to come from "8".
  Args args = {"prog", "-", "8"};
  EXPECT_EQ(kb_FindArgument(args.count(), args.vector(), '\0'), 1);
  EXPECT_STREQ(kb_ParseString(args.count(), args.vector(), '\0', "def"), "8");
  EXPECT_EQ(kb_ParseInteger(args.count(), args.vector(), '\0', -1), 8);
  EXPECT_EQ(kb_ParseFloating(args.count(), args.vector(), '\0', -1.0), 8.0);
}

TEST(ParseCmd, NumberRecognisers) {
  struct Case { const char *text; int integer; int floating; };
  // Each text accepted as an integer is accepted as a float too, but not the reverse: 3000000000
  // exceeds int and is only a float. An exponent needs digits, so "1e+" fails, while "3.E+2" shows
  // that the point before it needs none after it.
  const Case cases[] = {
      {"12", 1, 1},   {" -7", 1, 1},   {"+3", 1, 1},   {"12.", 1, 1},  {"12.0", 0, 1},
      {"1e3", 0, 1},  {"0x10", 0, 0},  {"", 0, 0},     {"-", 0, 0},    {"1.", 1, 1},
      {"-2.5", 0, 1}, {".5", 0, 1},    {"1e-6", 0, 1}, {"3.E+2", 0, 1}, {".", 0, 0},
      {"e5", 0, 0},   {"1e", 0, 0},    {"1.5x", 0, 0}, {"inf", 0, 0},  {"nan", 0, 0},
      {"4 x", 1, 1},  {"1e+", 0, 0},   {"\t8\n", 1, 1}, {"3000000000", 0, 1}, {"1..", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kb_IsInteger(c.text), c.integer);
    EXPECT_EQ(kb_IsFloat(c.text), c.floating);
  }
  // Null counts as no number, so both functions must test the pointer before reading a character.
  EXPECT_EQ(kb_IsInteger(nullptr), 0);
  EXPECT_EQ(kb_IsFloat(nullptr), 0);
}

}  // namespace
