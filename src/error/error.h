// Process-wide error state of the matrix library, the switching framework and the VAR model.
// A failing routine records a single-bit code (or the user code with its own text); two masks
// decide per code whether the message is printed and whether the process ends at once.
#ifndef MSV_ERROR_ERROR_H
#define MSV_ERROR_ERROR_H

#include <cstdio>

#define ERR_OUT_OF_MEMORY         0x00000001
#define ERR_FILE                  0x00000002
#define ERR_PARSE                 0x00000004
#define ERR_FLOATING_POINT        0x00000008
#define ERR_NULL_POINTER          0x00000010
#define ERR_ARGUMENT              0x00000020
#define ERR_ITERATION_LIMIT       0x00000040
#define ERR_USER                  0x00000080
#define ERR_NOT_IMPLEMENTED       0x00000100
#define ERR_UNKNOWN               0x00000200
#define ERR_NOT_CONFORMABLE       0x00010000
#define ERR_SINGULAR              0x00020000
#define ERR_NOT_POSITIVE_DEFINITE 0x00040000
#define ERR_BLAS_LAPACK           0x00080000

// Every code; the default of both masks and the filter the mask setters apply.
#define ERR_ALL                   0x000f03ff

// Records err with msg (first 255 characters) or, for msg null, its built-in message.
// Code 0 clears; a value that is not a single known code is stored as ERR_UNKNOWN.
// Prints "%s\n" when the code is verbose and exits when it is terminal: with the code itself,
// or with status 1 when its low eight bits are zero, so that no failure exits with 0.
// Returns the code recorded before the call.
int kb_SetError(int err, const char *msg);
int kb_Error(int err);
int kb_UserError(const char *msg);
int kb_ClearError(void);
int kb_GetError(void);

// The message buffer itself; its contents change with the next recorded error.
char *kb_GetErrorMessage(void);

// Store err & ERR_ALL as the new mask; return the old one, for the caller to restore.
int kb_SetVerboseErrors(int err);
int kb_SetTerminalErrors(int err);

// Makes f the message stream (null: standard error); returns the previous setting, which is
// null only before the first call.
FILE *kb_SetErrorMessageFile(FILE *f);

#endif
