/*
 * Finds options in an argument vector and turns their values into strings, ints or doubles,
 * falling back on the caller's default. A search yields an index or -1, that index leads to the
 * text glued to the option or to the next argument, and a numeric value is converted only after
 * kb_IsInteger or kb_IsFloat accepts it. A missing option or value travels as null, which both
 * checks refuse. Nothing is copied: returned strings point into args or are def itself.
 */
#include "ascii/parse_cmd.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The cast is needed because isspace and isdigit are undefined for negative values, which a plain
// char holding a non-ASCII byte can have.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsOptionStart(char c) { return c == '-' || c == '/'; }

const char *SkipDigits(const char *s) {
  while (IsDigit(*s)) ++s;
  return s;
}

// The text's integer value when kb_IsInteger accepts it; strtol stops at the optional point.
int ToInteger(const char *s) { return static_cast<int>(std::strtol(s, nullptr, 10)); }

// The text glued to a single-letter option; empty for the bare "-" that the letter '\0'
// matches, whose text ends before a glued part could start.
const char *Glued(const char *arg) { return arg[1] != '\0' ? arg + 2 : arg + 1; }

// The argument after index, or null when there is none.
const char *NextArgument(int nargs, char **args, int index) {
  // A failed search passes -1, which gives null here, so callers need not test the index first.
  // With nargs 3, index 1 gives args[2] and index 2 gives null.
  return (index >= 0 && index + 1 < nargs) ? args[index + 1] : nullptr;
}

}  // namespace

int kb_FindArgument_String(int nargs, char **args, const char *opt) {
  if (args == nullptr || opt == nullptr) return -1;
  for (int i = nargs - 1; i >= 0; --i)
    if (args[i] != nullptr && IsOptionStart(args[i][0]) && std::strcmp(args[i] + 1, opt) == 0)
      return i;
  return -1;
}

const char *kb_ParseString_String(int nargs, char **args, const char *opt, const char *def) {
  const char *value = NextArgument(nargs, args, kb_FindArgument_String(nargs, args, opt));
  return value != nullptr ? value : def;
}

int kb_ParseInteger_String(int nargs, char **args, const char *opt, int def) {
  const char *value = NextArgument(nargs, args, kb_FindArgument_String(nargs, args, opt));
  return kb_IsInteger(value) ? ToInteger(value) : def;
}

double kb_ParseFloating_String(int nargs, char **args, const char *opt, double def) {
  const char *value = NextArgument(nargs, args, kb_FindArgument_String(nargs, args, opt));
  return kb_IsFloat(value) ? std::strtod(value, nullptr) : def;
}

int kb_FindArgument(int nargs, char **args, char opt) {
  if (args == nullptr) return -1;
  // Only the first letter is compared, so 'x' matches "-x", "-x5" and "-xyz" alike.
  for (int i = nargs - 1; i >= 0; --i)
    if (args[i] != nullptr && IsOptionStart(args[i][0]) && args[i][1] == opt) return i;
  return -1;
}

const char *kb_ParseString(int nargs, char **args, char opt, const char *def) {
  const int index = kb_FindArgument(nargs, args, opt);
  if (index < 0) return def;
  if (*Glued(args[index]) != '\0') return Glued(args[index]);
  const char *next = NextArgument(nargs, args, index);
  return next != nullptr ? next : def;
}

int kb_ParseInteger(int nargs, char **args, char opt, int def) {
  const int index = kb_FindArgument(nargs, args, opt);
  if (index < 0) return def;
  // Glued text that is not an integer does not settle the matter: "-x5" gives 5, while "-xabc 7"
  // fails here and takes 7 from the next argument.
  if (kb_IsInteger(Glued(args[index]))) return ToInteger(Glued(args[index]));
  const char *next = NextArgument(nargs, args, index);
  return kb_IsInteger(next) ? ToInteger(next) : def;
}

double kb_ParseFloating(int nargs, char **args, char opt, double def) {
  const int index = kb_FindArgument(nargs, args, opt);
  if (index < 0) return def;
  if (kb_IsFloat(Glued(args[index]))) return std::strtod(Glued(args[index]), nullptr);
  const char *next = NextArgument(nargs, args, index);
  return kb_IsFloat(next) ? std::strtod(next, nullptr) : def;
}

int kb_IsInteger(const char *buffer) {
  if (buffer == nullptr) return 0;
  const char *s = buffer;
  while (IsSpace(*s)) ++s;
  if (*s == '+' || *s == '-') ++s;
  const char *end = SkipDigits(s);
  if (end == s) return 0;
  // A point may end the digits but no fraction may follow: "12." passes, "12.5" stops at the 5 and
  // is refused.
  if (*end == '.') ++end;
  if (*end != '\0' && !IsSpace(*end)) return 0;
  // A value outside int is not a number, rather than whatever a conversion would make of it.
  errno = 0;
  // On platforms where long is wider than int, 2147483648 converts without ERANGE and only the
  // INT_MAX comparison refuses it.
  const long value = std::strtol(buffer, nullptr, 10);
  return (errno != ERANGE && value >= INT_MIN && value <= INT_MAX) ? 1 : 0;
}

// The grammar is narrower than strtod's: "inf", "nan" and "0x10" are refused although strtod would
// read them.
int kb_IsFloat(const char *buffer) {
  if (buffer == nullptr) return 0;
  const char *s = buffer;
  while (IsSpace(*s)) ++s;
  if (*s == '+' || *s == '-') ++s;
  // Digits are required on at least one side of the point, so "5." and ".5" pass and "." does not.
  if (IsDigit(*s)) {
    s = SkipDigits(s);
    if (*s == '.') s = SkipDigits(s + 1);
  } else if (*s == '.' && IsDigit(s[1])) {
    s = SkipDigits(s + 1);
  } else {
    return 0;
  }
  if (*s == 'e' || *s == 'E') {
    const char *e = s + 1;
    if (*e == '+' || *e == '-') ++e;
    // strtod would read "1e" as 1 and ignore the rest; here an exponent without digits refuses the
    // whole text.
    if (!IsDigit(*e)) return 0;
    s = SkipDigits(e);
  }
  return (*s == '\0' || IsSpace(*s)) ? 1 : 0;
}
