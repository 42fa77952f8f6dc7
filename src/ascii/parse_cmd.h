// Command-line options. Named options ("-ft tag", the flag "-MLE") match a whole argument
// after "-" or "/" and take the next argument as value; single-letter options ("-x5" or
// "-x 5") may glue their value to the letter. The last occurrence of an option wins; an
// absent option or a value that does not read gives the caller's default.
#ifndef MSV_ASCII_PARSE_CMD_H
#define MSV_ASCII_PARSE_CMD_H

// Index of the last argument that is "-" or "/" followed by exactly opt; -1 if none.
int kb_FindArgument_String(int nargs, char **args, const char *opt);
// The argument after the option, unchecked; def when the option is absent or last.
const char *kb_ParseString_String(int nargs, char **args, const char *opt, const char *def);
int kb_ParseInteger_String(int nargs, char **args, const char *opt, int def);
double kb_ParseFloating_String(int nargs, char **args, const char *opt, double def);

// Index of the last argument starting with "-" or "/" followed by opt; -1 if none.
int kb_FindArgument(int nargs, char **args, char opt);
// The text glued to the letter when there is any, else the next argument, else def.
const char *kb_ParseString(int nargs, char **args, char opt, const char *def);
int kb_ParseInteger(int nargs, char **args, char opt, int def);
double kb_ParseFloating(int nargs, char **args, char opt, double def);

// 1 for an optionally signed run of digits, at most one "." after it, then the end or white
// space, whose value fits an int; 0 otherwise (and for null).
int kb_IsInteger(const char *buffer);
// 1 for a decimal number with optional fraction and exponent, then the end or white space.
int kb_IsFloat(const char *buffer);

#endif
