/*
 * velquin2.h - public C interface of libvelquin2.so.
 *
 * Conventions shared by every routine declared here:
 *  - Every declared argument is passed by address: 32-bit integers as int32_t*, 8-byte
 *    integers as int64_t*, 4-byte reals as float*, 8-byte reals as double*, logicals as
 *    int32_t* (true when the lowest bit is set), arrays by the address of their first
 *    element, two-dimensional arrays in column-major order.
 *  - Every text argument is a blank-padded char buffer (no NUL terminator needed). Its
 *    declared length follows as a size_t passed by value, after all declared arguments,
 *    in the order of the text arguments.
 *  - A routine that returns text receives the caller's result buffer and its length as
 *    two leading arguments and fills it, cut or blank-padded to that length.
 *  - Logical results are int32_t: -1 for true, 0 for false.
 *  - A routine ends the process, for a loaded library the host's, with status 1 in one of
 *    two ways. One that "ends the run" prints its message and then runs EXITS: the line
 *    "Closing any unclosed GIS layers...", the GIS layers and the file units closed, then
 *    the exit prompt or "PROCESS EXITING WITHOUT PROMPT", as promptOnExit and
 *    skipCloseOnExit say. One that "stops the process" prints only its own text (or none)
 *    and ends it without EXITS: no closing line and no exit prompt, whatever those settings
 *    say; only OPENFREE's blank name first waits for Enter (see there), promptOnExit false
 *    too. Either way the process ends through the C library's exit. exit neither unwinds the
 *    host's stack nor runs its language's own shutdown, so output the host still buffers (a
 *    C++ stream object on the stack, a Python file object) is lost: a host flushes it before a
 *    call that can end the run.
 *  - The end of the process through exit (EXITS, a stop, a return from main, the host's own
 *    exit): first the exit-time code of the host and of the shared objects that depend on the
 *    library runs (atexit handlers, destructors of static objects, registered before or after
 *    the library was loaded or first called), with every unit still open as the run left it;
 *    then the library closes the units still open, their output written. A program linked
 *    with the library, shared or static, has its own destructor functions run before that
 *    close too. Output that cannot be written then is reported on the console, naming the file
 *    ("Unable to write file ..."), C stdio and the standard C++ streams are flushed, and the
 *    process ends at once, with the status it was ending with, 1 in place of 0. So it ends too
 *    when the run lost output for good, each loss reported when it happened (a close that
 *    could not write it, a log or messages CSV file given up, output beyond what may wait, a
 *    pipe whose reader went away), and would end with status 0: it ends with status 1. Output
 *    that waited and landed later is no loss. Exit-time code that would run after the close
 *    then does not run: with the static library, none is left; with the shared library, that
 *    of an object loaded after it that does not depend on it (a library linked after it). A
 *    preloaded object's, and that of a library linked before it that does not depend on it,
 *    run before the close, whatever it finds. dlclose closes the units the same way, reporting
 *    what cannot be written, and the host goes on; nothing of the library is left after it to
 *    change the status, so a loss reported before or at a dlclose leaves the status to the
 *    host.
 *  - quick_exit, _exit, abort and a fatal signal end the process without the library's close:
 *    what units still hold unwritten is lost without a word. So is that of a worker of a
 *    Python process pool started by fork or forkserver, which ends through os._exit (a spawn
 *    worker ends through exit, and its output is written). A host that ends so closes its
 *    units first (CLOSER, CLOSEALL).
 *  - The host's exit-time code may call the library while the process ends, also after the
 *    run was ended: every routine works as at any other time. A routine that ends the run
 *    once the process is ending (the run was ended, or the exit-time code was registered
 *    before the library's first call) takes the second end: it writes its text, writes out
 *    what the units hold (reporting what cannot be written, naming the file), cuts each file
 *    that a close would cut, gives back this process's locks, closes nothing, and ends the
 *    process at once with status 1: exit is not entered again, and exit-time code still to
 *    run does not run. From exit-time code registered after the first call, before the run
 *    was ended, it ends the run as at any other time. Code that runs after the library's
 *    close finds the units closed: they count as not open.
 *  - File units belong to the process that opened them. In a child made by fork (a worker of
 *    a process pool) the parent's units count as not open for every routine (reads, writes,
 *    an open of their numbers, the already-open question, EXITS), and the child leaves the
 *    parent's files, GIS layers and locks to the parent: it holds none of their descriptors.
 *    The host's own fork handlers may call the library, also those registered before its
 *    first call, which run before the library's in the child: the first call there leaves the
 *    parent's files first, and a unit that a handler opens in the child stays open there. A
 *    fork never waits for the library, so a child forked at the instant of an open or a close
 *    on another thread may hold that one descriptor until it runs another program or ends. It
 *    holds no lock of its own, but the lock on the description it shares lasts while the
 *    parent holds it; if the parent is killed meanwhile, the file stays locked until that
 *    child runs another program or ends, and a reader of a named pipe sees the pipe's end
 *    only then. A child made without the C library's fork (a raw fork or clone system call,
 *    which runs no fork handler) calls nothing of the library; ending through exit, it
 *    writes, cuts and unlocks nothing of the parent's.
 *  - The library is single-threaded: call it from one thread, one routine at a time. Another
 *    thread of the host may fork meanwhile (a process pool, a launcher), or end the process:
 *    every close of all units when the process ends (EXITS's, that of a routine that ends the
 *    run, the library's close after the exit-time code, the second end) first waits for a
 *    routine running on another thread to return. It does not wait for one that waits for
 *    something outside the process (the console's input: a pause, a question, the retry of an
 *    open; the open of a named pipe; a read of a pipe or terminal; a write to a full pipe):
 *    the file that routine waits on is left as it is, not written, cut, unlocked or closed.
 *    A routine that another thread calls once the end has begun, one whose wait outside ends
 *    then, and one on another thread that would end the run meanwhile, wait, blocked, until
 *    the process is gone. A host does not unload the library (dlclose) while another thread
 *    is inside it or may call it afterwards. A signal handler that calls exit or the library
 *    while a routine runs on its thread breaks the one-routine-at-a-time rule (exit is not
 *    async-signal-safe): a handler sets a flag that the host's code looks at, or calls _exit.
 */
#ifndef VELQUIN2_H
#define VELQUIN2_H

#include <stddef.h>
#include <stdint.h>

#if defined(VQ2_BUILDING_LIBRARY)
#define VQ2_API __attribute__((visibility("default")))
#else
#define VQ2_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------
 * Message state record.
 *
 * One instance, exported as the data object DMESSAGES (70200 bytes, fixed offsets). The
 * host fills the settings members and composes messages in msgLine/msgDetail, then calls
 * DMESSAGE or DMESSAGEXY. Text members are blank-padded, not NUL-terminated.
 * ------------------------------------------------------------------------------------- */
typedef struct VQ2_DMESSAGES {
  /* msgLogUnit and msgCsvUnit (below) are the host's: no routine changes them, CLOSER,
   * CLOSEALL and the close after the already-open question included. A host that closes its
   * log or messages CSV file sets them to 0, or to the unit of the file opened in its place. */
  int32_t msgLogUnit;        /*     0  log file unit; used when 1 or more, see DMESSAGE */
  char msgLine[4][10000];    /*     4  main line, two continuation lines, summary    */
  /* msgPrefix: blank, the message is classified from line 1. A prefix that the host sets
   * is printed before line 1, a blank between, and DMESSAGE then classifies nothing: it
   * counts nothing, keeps msgSeverity, msgNumber and msgWikiLink as they are (the first two
   * those of the message before) and writes the CSV line with them. DMESSAGEXY sets "NoXY:"
   * for an ERROR, WARNING or CHECK without a position, shown on the console and in the log
   * ("NoXY: WARNING 0060 - ..."), and "XY:" for a located message. */
  char msgPrefix[8];         /* 40004  see above                                     */
  int32_t reserved1;         /* 40012  never read or written by the library          */
  double msgBoxWidth;        /* 40016  text box width of a drawn message             */
  double msgTextHeight;      /* 40024  text line height of a drawn message           */
  int32_t msgErrorCount;     /* 40032                                                */
  int32_t msgWarningCount;   /* 40036                                                */
  int32_t msgCheckCount;     /* 40040                                                */
  int32_t msgErrorCountXY;   /* 40044                                                */
  int32_t msgWarningCountXY; /* 40048                                                */
  int32_t msgCheckCountXY;   /* 40052                                                */
  int32_t msgNumber;         /* 40056  number of the last classified message         */
  int32_t msgSeverity;       /* 40060  1 ERROR, 2 WARNING, 3 CHECK, 4 UNSTABLE, 0    */
  char msgDetail1[10000];    /* 40064                                                */
  char msgDetail2[10000];    /* 50064                                                */
  char msgDetail3[10000];    /* 60064                                                */
  /* msgCsvUnit: the unit of the messages CSV file, opened by the host; used when 1 or more.
   * Each message with msgSeverity not 0 adds a line and writes it out, its items separated by
   * commas: msgNumber (5 columns, at least 4 digits: " 0060", "-0005"), msgSeverity (2
   * columns), msgX and msgY (16 columns, 3 decimals; NaN and the infinities as "NaN",
   * "Infinity" and "-Infinity"), a number too wide for its columns written as asterisks; then,
   * each in double quotes with its quotes doubled, its trailing blanks dropped, then cut at
   * 1000 characters (so a cut text can end in blanks), never inside a doubled quote (so it can
   * end at 999): the message, msgLine[0] (leading blanks kept) and msgLine[1] and msgLine[2],
   * each of these two cut at 1000 characters and left-adjusted, joined by two blanks
   * ("ERROR 0060 - a  line 2  line 3"; a blank line 2 leaves four blanks), then msgDetail1,
   * msgDetail2, msgDetail3 (leading blanks kept) and msgWikiLink. */
  int32_t msgCsvUnit;        /* 70064  see above                                     */
  int32_t reserved2;         /* 70068  never read or written by the library          */
  double msgX;               /* 70072                                                */
  double msgY;               /* 70080                                                */
  int32_t msgOneLine;        /* 70088  logical                                       */
  int32_t msgLayerID;        /* 70092  messages GIS layer                            */
  int32_t msgCheckLayerID;   /* 70096  checks GIS layer                              */
  int32_t msgUnused;         /* 70100  never read or written by the library          */
  char msgWikiLink[64];      /* 70104                                                */
  /* msgX0, msgY0, msgDY: the column in which DMESSAGEXY places an ERROR, WARNING or CHECK
   * without a position, msgDY apart. With msgDY above 0 each such message is drawn into a GIS
   * layer before it is printed, and since no exported routine opens a layer, the drawing ends
   * the run ("Should not be here ...", see DMESSAGEXY) before the message reaches the
   * console, the log or the messages CSV file. The library issues its own messages that way
   * (READLINE's ERROR 0201 and 0202, COMMANDLINE's WARNING 0060 and, with msgEqualsRequired,
   * ERROR 0060, the extractors' ERROR 0010 and 0203), so even a warning after which the run
   * would go on ends it. A host of the shared library therefore keeps msgDY at 0, its value
   * at load (0 or less, or NaN: a message without a position is not drawn). */
  double msgX0;              /* 70168  origin of the column of non-located messages  */
  double msgY0;              /* 70176                                                */
  double msgDY;              /* 70184  spacing of that column; keep it at 0          */
  int32_t msgNoXYCount;      /* 70192                                                */
  /* msgEqualsRequired: logical; true: COMMANDLINE ends the run with ERROR 0060 at a line
   * without "==" that is no bare keyword line, where it would otherwise warn (WARNING 0060). */
  int32_t msgEqualsRequired; /* 70196  see above                                     */
} VQ2_DMESSAGES;

VQ2_API extern VQ2_DMESSAGES DMESSAGES;

/* ---------------------------------------------------------------------------------------
 * Host settings.
 *
 * The module switches (file units, exit, messages, GIS) are read and written by name
 * through one family of calls; the name is compared without its leading and trailing
 * blanks, case ignored. Each call returns -1 when the name is a setting of its own type
 * (logical, integer or text), else 0: a name of another type counts as unknown. No value
 * is range-checked. The names and their values before first use are listed in the README;
 * the GIS settings among them belong to the GIS layer routines, which are not exported: no
 * exported routine uses them.
 * ------------------------------------------------------------------------------------- */
/* Sets the logical setting name to value; an unknown name changes nothing. */
VQ2_API int32_t VQ2SETLOGICAL(const char* name, const int32_t* value, size_t name_len);
/* Writes the logical setting name to value as -1 or 0; an unknown name leaves value as it is. */
VQ2_API int32_t VQ2GETLOGICAL(const char* name, int32_t* value, size_t name_len);
/* Sets the integer setting name to value as given; an unknown name changes nothing. Thus
 * outputBlockSize is kept as it is and counts for the "O " and "F " outputs opened after it:
 * 0 or less gives them 64 KiB buffers, a value above 0 buffers of its size, brought within
 * 512 bytes to 64 MiB at the open. Every other kind is buffered in 64 KiB whatever it says. */
VQ2_API int32_t VQ2SETINTEGER(const char* name, const int32_t* value, size_t name_len);
/* Writes the integer setting name to value; an unknown name leaves value as it is. */
VQ2_API int32_t VQ2GETINTEGER(const char* name, int32_t* value, size_t name_len);
/* Sets the text setting name to value without its trailing blanks, cut at the setting's
 * length (1 for inputDrive and outputDrive, see the README). Leading blanks are kept and
 * count toward that length: " k" sets a drive letter to blank. */
VQ2_API int32_t VQ2SETTEXT(const char* name, const char* value, size_t name_len,
                           size_t value_len);
/* Fills result with the text setting name; an unknown name gives a blank result and 0. */
VQ2_API int32_t VQ2GETTEXT(char* result, size_t result_len, const char* name, size_t name_len);

/* ---- Control-file lines and commands ------------------------------------------------ */

/* A routine that rewrites a line in place keeps only its first 10000 characters (the rest
 * comes back blank), and the flag tests search only those. A variable reference "<<NAME>>" is
 * substituted only when the library's variable table holds entries; no exported routine fills
 * it, so through this interface a reference stays in the line as written and raises no error.
 * A routine that fails issues its ERROR message without a position and ends the run. Messages
 * without a position are printed only while DMESSAGES.msgDY is not above 0: above 0 the
 * drawing of each ends the run first (see the record). */

/* Copies s, cut or blank-padded, into exactly 256 characters at out (leading blanks kept):
 * out must hold at least 256 characters, whatever out_len says. */
VQ2_API void SS256(char* out, const char* s, size_t out_len, size_t s_len);
/* Reads the next line of the unit, keeps its first line_len characters (at most 10000), then
 * removes their tabs, left-adjusts them, cuts them from the first "#" or "!" (quotes do not
 * protect) and substitutes their variables, into line; a CR before the line end is dropped.
 * True when content is left: false for a blank line, one starting with "#" or "!", or one
 * whose content begins beyond that cut ("        x" read into 6 characters). A UTF-8
 * byte-order mark at the start of a file stays in its first line, so a first command there no
 * longer compares equal (ASAME). There is no end-of-file result: reading past the last line
 * ends the run (ERROR 0202), so a host counts the lines first; so does reading from an "O ",
 * "F " or "A " unit ("S " and "IO" units are read from their start, and reading writes
 * nothing: a unit that only read cuts nothing at its close). Any other failure, a unit not
 * open included (also a unit of the parent in a forked child), ends it with ERROR 0201. */
VQ2_API int32_t READLINE(const int32_t* unit, char* line, size_t line_len);
/* True for a blank line or one whose first non-blank character is "#" or "!"; line is
 * left-adjusted in place, cut from its first "#" or "!" and its variables substituted.
 * Tabs are kept and are no blanks. */
VQ2_API int32_t COMMENTLINE(char* line, size_t line_len);
/* Left-adjusts line in place; true when it is blank or its first character is a digit, "-"
 * or "." (only that character is tested; "+" and a tab do not count). */
VQ2_API int32_t NUMBERLINE(char* line, size_t line_len);
/* Left-adjusts s in place; true when it is not blank and only digits stand before its
 * trailing blanks ("0" and "007" count; a sign, a point or an inner blank does not). */
VQ2_API int32_t POSITIVEINTEGERNUMBER(char* s, size_t s_len);
/* Removes the tabs of s in place (the text closes up); true when only blanks are left. */
VQ2_API int32_t BLANK(char* s, size_t s_len);
/* True when line contains flag, case ignored. The flag's trailing blanks are dropped, its
 * leading blanks are searched for; a blank flag is always found. */
VQ2_API int32_t FLAGEXISTS(const char* line, const char* flag, size_t line_len, size_t flag_len);
/* FLAGEXISTS that also sets rest to the text of line after the flag, as written (case and
 * leading blank kept: "Set X == 5" with flag "set x" gives " == 5"); not found: rest blank. */
VQ2_API int32_t FLAGEXISTSRET(const char* line, const char* flag, char* rest, size_t line_len,
                              size_t flag_len, size_t rest_len);
/* True when line contains "Read MI " or "Read GIS " followed by what, without the trailing
 * blanks of the whole, case ignored (FLAGEXISTS): with a blank what, "Read MI" alone counts,
 * as in "Read MID". */
VQ2_API int32_t READGIS(const char* line, const char* what, size_t line_len, size_t what_len);
/* READGIS with "Write MI " or "Write GIS ". */
VQ2_API int32_t WRITEGIS(const char* line, const char* what, size_t line_len, size_t what_len);
/* READGIS with "Read MID " or "Read RowCol ". */
VQ2_API int32_t READROWCOL(const char* line, const char* what, size_t line_len, size_t what_len);
/* Splits line into command (the text before) and rest (the text after), both as written and
 * both always filled: at the first occurrence of delimiter, searched with its trailing blanks;
 * else (or with a blank delimiter) after position characters, taken within 0 to line_len, but
 * with position 0 and a non-blank delimiter the whole line is the command. True when the text
 * before, not cut to command_len, contains keyword (FLAGEXISTS; "*" accepts any) and is not
 * blank; a blank command counts only when no delimiter was found and position is 0. Outputs
 * may share line's buffer. */
VQ2_API int32_t CHECKLINE(const char* line, const char* keyword, const char* delimiter,
                          const int32_t* position, char* rest, char* command, size_t line_len,
                          size_t keyword_len, size_t delimiter_len, size_t rest_len,
                          size_t command_len);
/* A line with "==" is split at its first "==": command and value are the texts before and
 * after, as written (case and blanks kept: "X == 5" gives value " 5"); line is unchanged.
 * A line without "==" is upper-cased in place and becomes the command, value blank. It is a
 * bare keyword line when it contains (a substring test) one of: "ELSE" (without "ELSE IF"),
 * "END 1D DOMAIN", "END 2D DOMAIN", "END DEFINE", "END IF", "INTERPOLATE Z",
 * "START 1D DOMAIN", "STOP", "PILMO CONTROL FILE" (with "AUTO"), "WRITE CHECK FILE" (with
 * "ALL" or "NONE") or "OUTPUT FILE" (with "ALL" or "NONE"). Any other line, a blank one
 * included, issues WARNING 0060 ("==" missing) and is taken all the same, or ends the run
 * with ERROR 0060 when DMESSAGES.msgEqualsRequired is true. The warning has no position, so
 * with DMESSAGES.msgDY above 0 it ends the run instead (see the record). Always returns
 * true. */
VQ2_API int32_t COMMANDLINE(char* line, char* value, char* command, size_t line_len,
                            size_t value_len, size_t command_len);

/* ---- end of control-file lines ------------------------------------------------------ */

/* ---- Text cleaning and comparison --------------------------------------------------- */

/* Text results are cut at result_len and blank-padded, and result may be the same buffer as
 * an input; trailing blanks of an input are never processed. Only the blank counts as
 * blank; letters are ASCII. */

/* s left-adjusted: its leading blanks dropped (a leading tab stays). */
VQ2_API void TRIMF(char* result, size_t result_len, const char* s, size_t s_len);
/* s with "a" to "z" turned into "A" to "Z"; leading blanks stay. */
VQ2_API void UPPERCASE(char* result, size_t result_len, const char* s, size_t s_len);
/* s with "A" to "Z" turned into "a" to "z"; leading blanks stay. */
VQ2_API void LOWERCASE(char* result, size_t result_len, const char* s, size_t s_len);
/* s without any of its blanks (leading and inner); tabs stay. */
VQ2_API void REMOVESPACES(char* result, size_t result_len, const char* s, size_t s_len);
/* s without its double quotes (") and single quotes ('); no other character is dropped. */
VQ2_API void REMOVEQUOTES(char* result, size_t result_len, const char* s, size_t s_len);
/* s with every character that is no letter or digit, leading and inner blanks included,
 * replaced by the first character of replacement: a blank replacement gives blanks, a NUL
 * character (or a replacement_len of 0) drops the characters. "X" when the result is blank. */
VQ2_API void ALPHANUMERICONLY(char* result, size_t result_len, const char* s,
                              const char* replacement, size_t s_len, size_t replacement_len);
/* The letters, digits and "_" of s, every other character (blanks included) dropped and no
 * length limit but result_len: "Bed Level (m)" gives "BedLevelm". "X" when none remains. */
VQ2_API void CLEANATTRIBUTENAME(char* result, size_t result_len, const char* s, size_t s_len);
/* s with every double quote written twice (a"b gives a""b); no enclosing quotes are added and
 * single quotes stay single. */
VQ2_API void DOUBLEQUOTE(char* result, size_t result_len, const char* s, size_t s_len);
/* s with each leading and inner blank turned into "_" ("  a b" gives "__a_b"); "Blank" when
 * s is blank. */
VQ2_API void SPACETOUNDERSCORE(char* result, size_t result_len, const char* s, size_t s_len);
/* line with the first occurrence of find replaced by replacement; the search ignores case and
 * covers the first 10000 characters of line. find and replacement lose their trailing blanks
 * only (leading blanks count). A blank find puts replacement in front of line; a find that is
 * absent leaves line unchanged. */
VQ2_API void REPLACE(char* result, size_t result_len, const char* line, const char* find,
                     const char* replacement, size_t line_len, size_t find_len,
                     size_t replacement_len);
/* As REPLACE for every occurrence. Each search starts again at the beginning, so an occurrence
 * formed by a change is replaced too ("aab", "ab", "b" gives "b"); when replacement holds find
 * (case ignored), the search goes on after the inserted text instead. Works within result_len:
 * line is first cut at result_len, so text beyond it is lost even when changes shorten the
 * line, and only the first 10000 characters are searched. A blank find acts as in REPLACE. */
VQ2_API void REPLACEALL(char* result, size_t result_len, const char* line, const char* find,
                        const char* replacement, size_t line_len, size_t find_len,
                        size_t replacement_len);
/* True when a and b are the same text with case ignored, each cut at 1000 characters and
 * compared without its quotes (" and '), tabs, and leading and trailing blanks; inner blanks
 * count (" 'Name' " and "NAME" are the same, "Na me" and "Name" are not).
 * ASAMECS: the same with case counting. */
VQ2_API int32_t ASAME(const char* a, const char* b, size_t a_len, size_t b_len);
VQ2_API int32_t ASAMECS(const char* a, const char* b, size_t a_len, size_t b_len);


/* ---- end of text cleaning ----------------------------------------------------------- */

/* ---- Keyword and comma-separated values --------------------------------------------- */

/* A value by keyword, else by position. The keyword, lower-cased, is searched in lower_line,
 * the lower-case copy of line with the same positions (first occurrence, also inside a longer
 * word: "x" is found in "max"); the value starts after the first "=" that follows it. When
 * keyword is blank or absent, comma-separated field n (1-based) of line is used. A value or
 * field ends at the next comma outside quotes, where either quote character opens or closes
 * them: in a'b, c the ' opens them and the value is "ab, c", in a"b', c the ' closes what
 * the " opened and it is "ab"; every quote character is removed and the result left-adjusted.
 * Lines are worked in 10000 characters. A keyword with no "=" after it ends the run (ERROR
 * 0203 "No "=" sign found after keyword"). The ERROR messages here have no position: printed
 * only while DMESSAGES.msgDY is not above 0 (see the record). */

/* The value alone. Blank when it is empty, when n is below 1 or beyond the last field. */
VQ2_API void EXTRACTSTRING(char* result, size_t result_len, const char* line,
                           const char* lower_line, const char* keyword, const int32_t* n,
                           size_t line_len, size_t lower_line_len, size_t keyword_len);
/* From the value's start to the end of the line, later commas and fields included
 * ("w = 'x y', z" gives "x y, z"). An empty field n still gives blank; a field of blanks is
 * not empty ("a, , c, d" with n 2 gives ", c, d"). */
VQ2_API void EXTRACTSTRINGREM(char* result, size_t result_len, const char* line,
                              const char* lower_line, const char* keyword, const int32_t* n,
                              size_t line_len, size_t lower_line_len, size_t keyword_len);
/* EXTRACTINTEGER, EXTRACTREAL: the text of EXTRACTSTRING as an integer (sign and digits) or
 * a real (exponent E or D allowed); default_value when that text is blank. Blanks inside are
 * ignored ("1 000" is 1000), but not after the sign of an integer ("- 5" is -5 as a real), and
 * a comma kept by quotes ends the number ("'1,5'" gives 1; "' ,5'" leaves no number, 0 as a
 * real). A real too small for a double (1e-400) is read as 0, without a message. Any other
 * text (a letter, NaN, "1.5" as integer, an integer beyond 32 bits, a real beyond the double
 * range such as 1e400, "- 5" or no number as an integer) ends the run (ERROR 0010 "Could not
 * convert"). */
VQ2_API int32_t EXTRACTINTEGER(const char* line, const char* lower_line, const char* keyword,
                               const int32_t* n, const int32_t* default_value, size_t line_len,
                               size_t lower_line_len, size_t keyword_len);
VQ2_API double EXTRACTREAL(const char* line, const char* lower_line, const char* keyword,
                           const int32_t* n, const double* default_value, size_t line_len,
                           size_t lower_line_len, size_t keyword_len);

/* CSV fields are separated by every comma, quotes or not; lines are worked in 100000
 * characters. */

/* The 1-based column of the first header field equal to name, case, quotes, tabs and outer
 * blanks ignored (ASAME); default_value when no field matches. The empty field after a last
 * comma is not compared: a blank name in "a," gives default_value. */
VQ2_API int32_t CSVCOLUMN(const char* header, const char* name, const int32_t* default_value,
                          size_t header_len, size_t name_len);
/* Logical: true when field column of line (1-based; below 1 reads field 1) is a real number
 * (blanks inside ignored, exponent E or D allowed), stored in value. Else false and value is
 * set to 0: a missing, blank or quoted field, or no number. Never ends the run. */
VQ2_API int32_t CSVVALUE(const char* line, const int32_t* column, double* value,
                         size_t line_len);


/* ---- end of values ------------------------------------------------------------------ */

/* ---- Number to text ----------------------------------------------------------------- */

/* Numbers as left-adjusted texts from a 20-character field (20 asterisks when a value does not
 * fit). n, ndec and nprec are taken within 0 to 20: below 0 as 0, above 20 as 20. Reals are
 * rounded in fixed point, never with an exponent: always with a point ("2."), a "0" before the
 * point below 1, and a "-" kept when a negative value rounds to zero ("-0.00", "-0."), -0.0
 * too. NaN gives "NaN", the infinities "Infinity" and "-Infinity". */

/* i in decimal, with a "-" when negative ("-42"); every value fits.
 * AINTEGER8: the same for a 64-bit i. */
VQ2_API void AINTEGER(char* result, size_t result_len, const int32_t* i);
VQ2_API void AINTEGER8(char* result, size_t result_len, const int64_t* i);
/* i in decimal, zero-filled on the left to at least n digits when i is 0 or more: (7, 3)
 * gives "007", (1234, 3) "1234"; a negative i is never filled ((-7, 3) gives "-7").
 * AINTEGER8PREC0: the same for a 64-bit i. */
VQ2_API void AINTEGERPREC0(char* result, size_t result_len, const int32_t* i, const int32_t* n);
VQ2_API void AINTEGER8PREC0(char* result, size_t result_len, const int64_t* i,
                            const int32_t* n);
/* x with the decimals of its magnitude |x|: 6 below 0.01, 5 below 0.1, 4 below 1, 3 below 10,
 * 2 below 100, 1 below 1000, else 0; then trailing zeros are dropped, the point kept: "12.5",
 * "100.", 0 gives "0.", 0.123456789 "0.1235", 1234.4 "1234.". Asterisks from |x| = 1e19 on
 * (from 1e18 on for a negative x). */
VQ2_API void AREAL(char* result, size_t result_len, const double* x);
/* As AREAL with the decimals 10 below 1, 9 below 10, 8 below 100 and so on down to 1 below
 * 1e9, else 0: 123456.789 gives "123456.789", 1e-11 "0."; asterisks as for AREAL. */
VQ2_API void AREAL8(char* result, size_t result_len, const double* x);
/* x with exactly ndec decimals, trailing zeros kept: (3.14159, 2) gives "3.14", ndec 0 "3.".
 * An ndec of 19 or more gives asterisks for every finite x. AREALD8: the same. AREALD4: the
 * same for a 4-byte x, taken exactly (0.1 with 10 decimals gives "0.1000000015"). */
VQ2_API void AREALD(char* result, size_t result_len, const double* x, const int32_t* ndec);
VQ2_API void AREALD8(char* result, size_t result_len, const double* x, const int32_t* ndec);
VQ2_API void AREALD4(char* result, size_t result_len, const float* x, const int32_t* ndec);
/* AREALD, then zero-filled on the left to at least nprec characters, point and decimals
 * counted: (1.5, 2, 6) gives "001.50". Every value is filled, in front of its sign or name:
 * (-1.5, 2, 6) gives "0-1.50", NaN with nprec 5 "00NaN"; asterisks stay. */
VQ2_API void AREALDPREC0(char* result, size_t result_len, const double* x, const int32_t* ndec,
                         const int32_t* nprec);

/* ---- end of number to text ---------------------------------------------------------- */

/* ---- Substrings, number counts, dates and times ------------------------------------- */

/* Fields are delimited by whole, non-overlapping occurrences of separator, used at its full
 * length (trailing blanks included) and searched in the whole declared line, blank padding
 * included. */

/* Number of fields: 0 for a blank line, else the separators found plus 1 ("a,b,,c" gives
 * 4); a blank separator counts the padding too, an empty one gives 1. First the tabs of line
 * are removed in place and line is cut to its first 10000 characters (the rest blanked). */
VQ2_API int32_t NUMBEROFSUBSTRINGS(char* line, const char* separator, size_t line_len,
                                   size_t separator_len);
/* Field n (1-based), cut to its first 10000 characters and then left-adjusted, tabs kept;
 * blank when n is below 1 or beyond the last field, or when the field is empty. */
VQ2_API void SUBSTRING(char* result, size_t result_len, const char* line, const char* separator,
                       const int32_t* n, size_t line_len, size_t separator_len);
/* Number of values on line, separated by blanks, tabs or commas: any run of digits, "+",
 * "-", "." and "e"/"E" counts as one value, unchecked; an empty value between two commas
 * counts ("1,,2" gives 3). A "!" or "#" ends the count. Any other character stops it and
 * the count so far is returned negated ("1 2 x 3" gives -2, "abc" 0). */
VQ2_API int32_t NUMBEROFNUMBERS(const char* line, size_t line_len);
/* Day number of date "YYYYMMDD" (its first 8 characters) on a 365-day calendar without leap
 * days: 1 January 2000 is day 1, 1 January 2001 day 366, earlier dates 0 or below (with days
 * 01 to 31, years 0000 to 9999 give -729999 to 2920000). A February day above 28 counts as 28;
 * any other day is counted on from the start of its month unchecked: 31 April is 1 May, day 00
 * the last day of the month before ("00000100" gives -730000), "99991299" gives 2920068. Each
 * field is read as a signed integer ("-9990101" is 1 January of the year -999); blanks in a
 * field are ignored, a comma ends it ("2000012," gives 2), a blank field reads 0. -1 when
 * date_len is below 8, a field is no integer or the month is outside 1 to 12; -1 is also the
 * day number of 30 December 1999. */
VQ2_API int32_t NUMBEROFDAYS(const char* date, size_t date_len);


/* ---- end of substrings and dates ---------------------------------------------------- */

/* ---- File names and folder paths ---------------------------------------------------- */

/* Windows-style paths: "\" or "/" separators (the last one of either kind counts), "C:"
 * drives, "\\server\share" roots, "." and ".." steps. A ":" is no separator: "C:roads.dat"
 * has no folder. The extension runs from the last "." to the end when that "." follows the
 * last separator; the suffix of a name runs from its last "_". DOSPATH and FILEEXT to
 * FILEFOLDERPATH do not left-adjust path. REMOVEDOTDOT and CLEANPATH cut the path they work
 * on at 1000 characters, ADDFOLDER its folder (leading blanks counted) and the joined path;
 * CORRECTSLASH cuts its result, not the path it changes in place. FILE___EXT and FILENAMENO_
 * take the name from the whole path and cut the name at 1000: FILENAMENO_ gives "roads" for a
 * path of any length that ends in "\roads_v2.dat". FILENAMEPATHNO_ cuts the path without its
 * extension at 1000, then takes the name from what is left.
 * A bare result in parentheses is the one for "C:\model\roads_v2_Max.DAT". */

/* When drive is not blank and the second character of path is ":", the first character of
 * path becomes the first character of drive, in place ("D" or "d:\" both do; a drive that
 * begins with a blank sets a blank). Any other path stays unchanged. */
VQ2_API void CHANGEDRIVE(char* path, const char* drive, size_t path_len, size_t drive_len);
/* path with every "/" turned into "\"; nothing else changes (doubled separators, "." and ".."
 * steps and leading blanks stay). */
VQ2_API void DOSPATH(char* result, size_t result_len, const char* path, size_t path_len);
/* path resolved, then CORRECTSLASH: left-adjusted, every "/" made "\", each run of "\" made
 * single (none at all when the first pair starts at the 1st or 2nd character, as in a share),
 * "." steps dropped (a ".\" at the start or right after a drive "C:" stays), each "..\"
 * cancelling the folder name before it: "C:\model\runs\..\gis\.\roads.dat" gives
 * "C:\model\gis\roads.dat"; where a doubled "\" stays, the empty name inside it counts as a
 * folder name ("\\srv\sh\a\\..\x" gives "\\srv\sh\a\x"). A ".." with no folder name before it
 * (leading, or after "C:\", "\", "\\server\share\", "." or "..") stays; the last step is never
 * resolved ("a\b\.." stays as it is); "a\..\" gives blank. */
VQ2_API void REMOVEDOTDOT(char* result, size_t result_len, const char* path, size_t path_len);
/* file placed in folder, with a "\" between them unless folder, before its cut, ends with a
 * separator, then REMOVEDOTDOT (and so CORRECTSLASH): "C:\model\runs" and "..\gis\roads.dat"
 * give "C:\model\gis\roads.dat". A file holding ":" or "\\" anywhere is absolute and stands
 * alone ("E:roads.dat" stays); a leading single "\" or a "//" is not ("\data\roads.dat" joins
 * below folder, and the "\" pair so made stays where REMOVEDOTDOT keeps pairs: "." and
 * "\data\roads.dat" give ".\\data\roads.dat"). A blank folder gives file alone, a blank file
 * folder alone (each still through REMOVEDOTDOT), both blank ".". */
VQ2_API void ADDFOLDER(char* result, size_t result_len, const char* folder, const char* file,
                       size_t folder_len, size_t file_len);
/* The extension with its ".", in lower case (".dat"); blank when no "." follows the last
 * separator ("C:\model.v1\roads"); "." for "roads.". FILEEXTKC: the same with the case kept
 * (".DAT"). */
VQ2_API void FILEEXT(char* result, size_t result_len, const char* path, size_t path_len);
VQ2_API void FILEEXTKC(char* result, size_t result_len, const char* path, size_t path_len);
/* The suffix of FILENAME, from its last "_" to its end, in lower case ("_max"); blank when
 * the name has no "_". An "_" in the folder never counts, nor one in the extension unless
 * FILENAME keeps that whole ("dir\._x" gives "_x"). */
VQ2_API void FILE___EXT(char* result, size_t result_len, const char* path, size_t path_len);
/* The name without folder and extension ("roads_v2_Max"); blank when path ends with a
 * separator. A name that is all extension is kept whole after a separator ("dir\.cfg" gives
 * ".cfg", whereas "dir\.a.b" gives ".a") but is blank without one (".cfg" gives blank). */
VQ2_API void FILENAME(char* result, size_t result_len, const char* path, size_t path_len);
/* Everything after the last separator ("roads_v2_Max.DAT"); the whole path when it has
 * none, blank when it ends with one. */
VQ2_API void FILENAMEEXT(char* result, size_t result_len, const char* path, size_t path_len);
/* FILENAME cut before its last "_" ("roads_v2": only the last suffix goes); the whole name
 * when it has no "_", blank when it begins with its last "_" ("_x.dat"). */
VQ2_API void FILENAMENO_(char* result, size_t result_len, const char* path, size_t path_len);
/* path without its extension ("C:\model\roads_v2_Max"); unchanged when it has none or when
 * the extension begins at the first character of path (".cfg" stays, whereas "dir\.cfg" gives
 * "dir\" and " .cfg" blank). */
VQ2_API void FILENAMEPATH(char* result, size_t result_len, const char* path, size_t path_len);
/* FILENAMEPATH cut before the last "_" of its name ("C:\model\roads_v2"); unchanged when the
 * name has no "_" or the path begins with its last "_" ("_x.dat" gives "_x", whereas
 * "dir\_x.dat" gives "dir\"). */
VQ2_API void FILENAMEPATHNO_(char* result, size_t result_len, const char* path,
                             size_t path_len);
/* The folder part, up to and including the last separator ("C:\model\"); blank when path
 * has no separator ("C:roads.dat" included). */
VQ2_API void FILEFOLDERPATH(char* result, size_t result_len, const char* path, size_t path_len);
/* path left-adjusted with each run of "\" and each run of "/" made single ("a\\b//c" gives
 * "a\b/c"), except that a path beginning with "\\" keeps all its "\" runs and one beginning
 * with "//" all its "/" runs. Separators keep their kind; "." and ".." steps stay. path is
 * changed the same way in place (cut at 1000 characters). */
VQ2_API void CLEANPATH(char* result, size_t result_len, char* path, size_t path_len);
/* path left-adjusted. When the setting forwardSlashSwitch is true (false at load), path
 * itself is left-adjusted in place and each "\" in it becomes "/", except the leading "\\"
 * of a share ("\\server\data" gives "\\server/data"); else path stays unchanged. A "/" never
 * becomes "\". */
VQ2_API void CORRECTSLASH(char* result, size_t result_len, char* path, size_t path_len);


/* ---- end of paths ------------------------------------------------------------------- */

/* ---- Issuing messages --------------------------------------------------------------- */

/* Issues the message composed in DMESSAGES, then clears it as DMESSAGECLEAR does. With
 * msgPrefix blank, msgLine[0] is classified first: a leading ERROR, WARNING, CHECK or UNSTABLE
 * (upper case, from column 1, also as the start of a longer word: "ERRORS") sets msgSeverity 1
 * to 4 and raises the counter of the word (UNSTABLE has none), and the integer read from the 6
 * characters after the word, 0 when none can be read there, sets msgNumber: "ERROR 0060 - x"
 * gives 60, "ERROR 123456" 12345, "ERRORS 0060" 0. Any other line sets both to 0. msgWikiLink
 * then becomes the setting wikiBaseAddress, "index.php?title=ORVANE_Message_" and msgNumber in
 * at least 4 digits, cut at 64, or blank for a msgNumber below 1. With msgPrefix set,
 * msgSeverity, msgNumber and msgWikiLink stay as they are. A message with msgSeverity not 0
 * gets its messages CSV line, whatever n is. Then msgLine[3] is replaced by msgDetail1, "; ",
 * msgDetail2, "; " and msgDetail3, each detail without its trailing blanks and, when blank,
 * left out together with the "; " before it: details "d1", "" and "d3" give "d1; d3", but "",
 * "d2" and "d3" give "; d2; d3", and three blank details a blank line. The console and the log
 * (msgLogUnit) get n empty lines, line 1 (after msgPrefix and a blank when it is set) and each
 * of lines 2 to 4 that is not blank, without trailing blanks; the log then "Wiki Link: " and
 * msgWikiLink when that is not blank. With msgOneLine true the lines come as one, joined by
 * two blanks, the log's ending in two blanks and the link. n -1: log only, without empty
 * lines; -2 or less: neither. A failed write to the log is reported once on the console as
 * "Unable to write to the log file "<name>": <reason>.  Later messages are shown on the
 * console only.", one to the CSV file as "Unable to write to the messages CSV file "<name>":
 * <reason>.  Later messages are not written to it." (a unit that is not open is named "on unit
 * <unit>" instead of by its file); that unit then gets nothing more until it is closed or
 * opened again: a file opened on it afterwards, the same one included, is written again, and
 * a new failure is reported again. Giving up drops only what that unit had not yet written;
 * other units on the same file keep theirs. The
 * first message issued (here or by DMESSAGEXY) blanks every text member that holds nothing but
 * the NULs of the load. msgX and msgY hold their load value 0 until DMESSAGECLEAR, so a host
 * calls DMESSAGECLEAR once before its first message: else the CSV line of that message carries
 * "0.000" for both, where later lines carry -99999.000, the value of no position. */
VQ2_API void DMESSAGE(const int32_t* n);
/* DMESSAGE for a message at (x, y), also drawn as a Text feature with its wiki link in a GIS
 * layer: ERROR, WARNING and UNSTABLE in msgLayerID, the others in msgCheckLayerID. Always
 * classified, and counted in the XY counters too. A position less than 1.0 from (msgX0,
 * msgY0), or not finite, counts as none: an ERROR, WARNING or CHECK then raises msgNoXYCount,
 * is placed at y = msgY0 - msgNoXYCount * msgDY (written back to y) and drawn only when msgDY
 * is above 0; other messages without a position are not drawn. No exported routine opens a GIS
 * layer, so a drawing ends the run before the message is printed or written to the CSV file,
 * with a line that depends on the layer id: below 1, as msgLayerID and msgCheckLayerID are at
 * load, "Should not be here gisWriteObject[gisID=0] - please contact <address>."; 1 to 100,
 * "Should not be here [gisWriteObject] - please contact <address>." after an empty line; above
 * 100, the id in place of 0 ("[gisID=101]"); <address> is the supportAddress setting. A
 * message that is printed therefore has no position, and its CSV line carries msgX and msgY as
 * they were, not (x, y). A host of the shared library gives no position and keeps msgDY at 0:
 * pass copies of msgX0 and msgY0, never the members themselves. n = -99: counted and drawn,
 * not printed, no CSV line. */
VQ2_API void DMESSAGEXY(const int32_t* n, const double* x, double* y);
/* Blanks msgLine[0..3], msgPrefix, msgDetail1..3 and msgWikiLink, sets msgX and msgY to
 * -99999.0 and msgOneLine to 0; msgNumber, msgSeverity, the counters and the settings members
 * keep their values. */
VQ2_API void DMESSAGECLEAR(void);
/* Sets msgErrorCount, msgWarningCount, msgCheckCount and their three XY counters to 0;
 * msgNoXYCount and all else keep their values. */
VQ2_API void DMESSAGERESETCOUNTERS(void);
/* An empty line and a line of 80 underscores on the console, and on the unit (written out)
 * when it is 1 or more and open for writing; any other unit gets nothing, without a message.
 * Output that the disk or a file-size limit refuses is not lost, whatever the unit's kind: it
 * waits, and a later write-out or the close writes it once, in order, before later output to
 * the file, each line in its place; a write that lands in part (a disk that fills in the
 * middle) is reported on the console at once, once, "Unable to write file "<name>" on unit
 * <unit>: <reason>". What waits is bounded: 128 MiB for the whole process. A write beyond that
 * is dropped whole, reported once for its file in the same words, and the run's status
 * becomes 1 (see the conventions at the top); so is a write to a pipe whose reader went away
 * (see the file units). On msgLogUnit a failed write, in part or whole, is reported as in
 * DMESSAGE, which gives the log up, and a log that DMESSAGE gave up gets nothing from DLINE
 * either. */
VQ2_API void DLINE(const int32_t* unit);

/* ---- end of messages ---------------------------------------------------------------- */

/* ---- File units, opening, pause and exit, console ----------------------------------- */
/*
 * Every file of the library and of its host is opened through unit tables: 8 fixed slots
 * (file numbers 1 to 8, each remembering a file name) and 1000 dynamic slots, on units 2 to 9
 * and 10 to 1009 until INITUNITS numbers them otherwise. A unit obtained here can be handed
 * to READLINE or set as msgLogUnit / msgCsvUnit.
 *
 * kind is the two-character open-kind code:
 *   inputs (must exist)    "I " text (read only), "UI" unformatted, "BI" binary, "BE" binary
 *                          big-endian, "DI" direct access, "DE" direct access big-endian
 *                          (records of the setting directRecl bytes)
 *   outputs (replaced)     "O ", "F " text, "UO" unformatted, "BO" binary, "BN" big-endian
 *   outputs (not emptied)  "A " text append, "AB" binary append; "S " text, "SB" binary,
 *                          "SE" binary big-endian; "DX" direct access read/write, 4-byte
 *                          records (must exist)
 *   "IO"                   text, opened or created
 * "A " and "AB" write at the end of the file as it is at each write, whatever other units or
 * programs wrote there meanwhile; a line they leave open (an open note) waits in the unit until
 * it is ended, so every line lands whole, with one write, unless the disk fails that write in
 * part, or the program is killed in the middle of it: its start stays, and as appending
 * programs take no lock and read nothing per line, a line that another program appends before
 * the rest lands joins that start, the rest then following on its own line. For a log or
 * messages CSV file that DMESSAGE gives up after such a write, the rest is dropped and the
 * give-up report is the report: the next text that another unit of the same program writes to
 * that file joins the start ("WARNING 0001 - thisTrying to open (IO) file x.txt..."). "S ", "SB", "SE" and "IO" keep what is not written over: the
 * close of a unit that wrote cuts the file after the furthest byte written to it (appended
 * output included) by every unit of this program that was open at any moment while the
 * closing unit was; a unit that only read or wrote nothing cuts nothing. Nothing is cut while
 * another program holds the file with an open that takes a lock (below), nor when the file is
 * now longer than that and than it was when the closing unit was opened: another program made
 * it longer meanwhile. That is judged by the size alone: another program that emptied the
 * file and wrote less is not seen, and the cut goes ahead.
 * Outputs on a pipe, a named pipe, a terminal or another character device are written in
 * order, each write after the last, as for "A ", through a description that only writes;
 * nothing is locked, emptied or cut there, and READLINE cannot read them back. Opening a named
 * pipe for output waits for its reader for as long as it takes, as "prog > fifo" does; an
 * input ("I ", "UI", "BI", "BE") on a named pipe waits for its writer. Inputs on pipes, named
 * pipes and terminals (/dev/stdin, a process substitution's /dev/fd/63) are read in order, as
 * their text comes, in blocks: what a unit has read of a descriptor it shares with the host
 * (/dev/stdin) is the unit's, not left for the host's own reads. REWIND, BACKSPACE, seeks and record numbers are a wrong use on all of
 * them. /dev/stdin, /dev/stdout, /dev/stderr and /dev/fd/N name the process's own descriptor:
 * the unit reads or writes through a duplicate of it, whatever file is behind it (a pipe, a
 * terminal, a regular file opened with > or >>, a socket), its output written at once, in
 * order with the console's, never emptied, positioned, locked or cut. A reader that goes away
 * makes the write fail: SIGPIPE ends the host as its disposition says. A host that ignores
 * SIGPIPE (one that must outlive its reader does; every Python host does) has the failure
 * reported on the console once, "Unable to write file "<name>" on unit <unit>: Broken pipe"
 * (lost with the console when the console is that same pipe), its later output to that file
 * dropped without further reports, and status 1 at its end.
 * Only the first two characters of kind count ("O Q" opens as "O "). Any other code opens
 * nothing: the console gets "  Unrecognised file type <kind> file <name>", the kind cut or
 * blank-padded to 2 characters and the name as used to 80, whatever echoScreen says, on the
 * line of the open note (below) when that is shown. OPENFILE keeps unit as it was, but
 * OPENFREE, OPENER, OPENAS, OPENPREFIX and OPENBASE set unit to the slot's unit all the same.
 * A fixed slot stays free; a dynamic slot stays in use until CLOSER, as after any OPENFREE:
 * OPENFREE with kind "XX" sets unit to 10 (the tables as at load, no dynamic slot open), and
 * the next OPENFREE is given 11. No result tells this failure from an open, so a host passes
 * only the codes above; the one other failed open that returns is an "A " append to an
 * existing file, which sets unit to 0.
 * description names the file when its name is asked for ("What is the <description> file
 * name?"); a blank one gives a general question.
 *
 * Names are Windows-style. At the open, leading and trailing blanks are dropped, a drive
 * letter and its colon at the start are removed ("C:\run\a" opens /run/a, "C:a" opens a in
 * the working folder) and every backslash becomes a slash. A name that must exist (inputs,
 * "DX") and is not found as written is looked up again with each missing component replaced
 * by the one entry of its folder that differs from it in letter case alone (none or several:
 * the file is missing). Other kinds open or create the name as given, and a name not found
 * as written counts as new: "A " with log.txt beside an existing LOG.TXT starts a new file
 * (an append to it never fails as one to an existing file does), and in window mode its
 * missing folder is created, or asked about with autoCreateFolders false.
 * A file open on any number of units holds one descriptor, two when units that append and
 * units that write at their positions share it, or when an input was opened on it before an
 * "A " unit (the input's description reads only; in the other order the input reads through
 * the append description). Descriptor numbers from 2^20 up are refused (EMFILE); the library
 * never changes the process's descriptor limit. Under the usual soft limit of 1024 descriptors, the 1000 dynamic slots
 * hold 999 files at once, of any kinds, beside the standard streams and a host's few
 * others.
 *
 * Each open writes an empty line and "Trying to open (<kind>) file <name>...", the two
 * characters of the kind that count without a trailing blank ("(I)"; "O Q" shows "(O)"), then
 * on the same line, once the file is open, "OK.  File Unit:" and the unit right-aligned in
 * four columns ("OK.  File Unit:  10"; "****" from 10000 on and below -999), to the console
 * and the log as echoScreen, echoLog and verboseEcho say. An "IO" open writes no "OK." part
 * and leaves the line open on the console and in the log: the next text there continues it. A
 * blank name, or a missing input (CHECK 0008 on the console and in the log), is asked for; a
 * file already open on any unit, or, when the name is not found as written, one that a unit
 * holds under a name that differs from it in letter case alone (the names compared, no folder
 * read: a file held under another spelling through a link is not found), is offered for
 * closing (not for inputs or kinds beginning with A or S), and a close that fails stops the
 * process with "  Unable to close file."; a failed output open is retried, in window mode with
 * its missing folder created as autoCreateFolders says. The questions are console lines, or
 * boxes when windowMode is set; a console question waits for its answer, and the end of the
 * console input, Cancel in the box asking for a name, or No in the box offering to close an
 * open file ends the run; Cancel in the box of a locked file or of a missing output folder
 * stops the process without a text.
 * While an output is open its file holds a lock that other programs using this library
 * respect (the locks protect against no other program): "O ", "F ", "UO", "BO", "BN" and "DX"
 * hold it alone, "A ", "AB", "S ", "SB" and "SE" share it with one another, inputs and "IO"
 * take none and never wait; units of one program never exclude each other. An open that
 * another program's lock excludes changes nothing in the file and goes as for a locked file:
 * the box of a locked file, or on the console "Can't Open", the lines of a failed open and
 * "Press Enter to Continue", again after each Enter until the file is free (the end of the
 * input ends the run); an "A " append to an existing file fails at once (unit 0). A file
 * system without locks opens as if there were none. An
 * existing input or an "IO" file that cannot be opened stops the process with
 * "Unable to open file ..." (its name, the unit and the reason) on the line of the open note.
 * Names are worked in 1000 characters: a longer name is never cut and opened, the process
 * stops with "File name too long - " and the routine's name, or with
 * "File name too long - OPENFILE" when copy mode moves an output name beyond that, whichever
 * routine opens it.
 */

/* Numbers the slots from n (fixed units m-7..m, dynamic m+1..m+1000, m = max(n, 9)) and
   marks every slot closed and free (no file is closed: OPENFREE passes over a slot whose unit
   still holds one) and nameless (GETNAM still gives the old text);
   windowMode, programName, simulationName, logUnit, the echo switches, the drive letters,
   autoCreateFolders, directRecl, promptOnExit and skipCloseOnExit take their first values,
   the other settings keep theirs. Optional: the tables hold these values (with m = 9) from
   load. An n above 2147482647 stops the process with "Unit number too large - INITUNITS" and
   changes nothing. */
VQ2_API void INITUNITS(const int32_t* n);
/* Opens fixed slot fileNumber (1 to 8) under its stored name on the slot's unit, and sets unit
   to that number (0 after a failed "A " append to an existing file); the name as used is
   stored back. mode counts only for a slot without a name: above 0 the name is asked for, else
   the run ends (EXITS) without a message of its own. A fileNumber outside 1 to 8 stops the
   process with "Incorrect file number - OPENER", an open slot with "File already opened -
   OPENER". */
VQ2_API void OPENER(const int32_t* fileNumber, int32_t* unit, const char* kind,
                    const char* description, const int32_t* mode, size_t kind_len,
                    size_t description_len);
/* Stores name, without its leading and trailing blanks, in fixed slot fileNumber in place of
   any name it had, then OPENER. */
VQ2_API void OPENAS(const int32_t* fileNumber, int32_t* unit, const char* name, const char* kind,
                    const char* description, const int32_t* mode, size_t name_len,
                    size_t kind_len, size_t description_len);
/* A slot without a name takes the whole stored name of slot 1 with the first two characters
   of prefix in place of its "x_" prefix (second character "_"), or else in front of it, so
   "run\i_a" gives "zzrun\i_a"; a slot with a name keeps it. Then OPENER. */
VQ2_API void OPENPREFIX(const int32_t* fileNumber, int32_t* unit, const char* kind,
                        const char* description, const int32_t* mode, const char* prefix,
                        size_t kind_len, size_t description_len, size_t prefix_len);
/* OPENFREE with record length 4 on prefix + the whole stored name of slot 1 (folders and
   extension kept, its "x_" prefix dropped) + extension. Only the first 2 characters of prefix
   and 4 of extension count, blanks dropped: ".12da" gives ".12d". */
VQ2_API void OPENBASE(int32_t* unit, const char* kind, const char* prefix, const char* extension,
                      size_t kind_len, size_t prefix_len, size_t extension_len);
/* Opens name on the first free dynamic slot and sets unit to its number (0 after a failed "A "
   append to an existing file). A slot is in use from OPENFREE until CLOSER or INITUNITS, also
   after CLOSEALL, the close after the already-open question and an unrecognised kind, so that
   no unit a host may still write to is handed out again; a slot whose unit holds a file that
   OPENFILE opened there, or that was left open across INITUNITS, is passed over, the file left
   open. recordLength becomes the setting directRecl, the record length
   of this and later "DI" and "DE" opens, whatever the kind; a "DI" or "DE" open with 0 or less
   stops the process ("Unable to open file ..."). So a host that opens text passes the length
   its next direct open needs, or 4, the load value. A blank name stops the process after an
   empty line, "Empty filename specified.  Bailing out.  Please contact <address>." (<address>:
   the setting supportAddress) and a wait for Enter ("Press Enter to Close", in window mode an
   OK box); a full table stops it with "No free file numbers.". */
VQ2_API void OPENFREE(int32_t* unit, const char* kind, const char* name,
                      const int32_t* recordLength, size_t kind_len, size_t name_len);
/* Closes the file of a slot on this unit when the slot is open, with the note "...Closed File
   Unit:" and the unit as in the open note ("...Closed File Unit:  10") as the echo settings
   say, sets unit to 0 and frees the slot. A dynamic slot in use gets the same also when its
   file is closed already (CLOSEALL, the already-open question) or was never opened (an
   unrecognised kind). Any other unit, also one opened by OPENFILE alone, is left open and
   unchanged. Output that cannot be written at the close is reported on the console, naming the
   file; the unit is closed all the same. msgLogUnit, msgCsvUnit and the setting logUnit keep
   their values: a host that closes its log sets them. */
VQ2_API void CLOSER(int32_t* unit);
/* Writes an empty line and "Closing all file units..." on the console and in the log, sets
   the setting logUnit to 0 and closes every open slot without notes, reporting output that
   cannot be written as CLOSER does. Units opened by OPENFILE alone stay open; msgLogUnit and
   msgCsvUnit keep their values. A fixed slot can be opened again at once, but a dynamic slot
   stays in use until CLOSER or INITUNITS: a host that calls CLOSEALL between runs frees its
   slots with INITUNITS or CLOSER, else the table runs out after 1000 opens ("No free file
   numbers."). */
VQ2_API void CLOSEALL(void);
/* The kind of the file last opened on a dynamic slot's unit (open or closed since), by its
   extension in any letter case: 101 ".mif", 102 ".mid", 111 ".12da", 0 any other; 0 for a
   unit that is no dynamic slot's. */
VQ2_API int32_t UNITTYPE(const int32_t* unit);
/* Logical: fixed slot fileNumber has a name. A fileNumber outside 1 to 8 stops the process
   with "Invalid file number - NAMED". */
VQ2_API int32_t NAMED(const int32_t* fileNumber);
/* The first 80 characters of the name stored in fixed slot fileNumber: a longer name is cut
   at 80 whatever name_len is. A fileNumber outside 1 to 8 stops the process with
   "Invalid file number - GETNAM". */
VQ2_API void GETNAM(const int32_t* fileNumber, char* name, size_t name_len);
/* Blanks the name of fixed slot fileNumber, which then has none (NAMED false); a file open on
   the slot stays open. A fileNumber outside 1 to 8 is ignored. */
VQ2_API void CLEARNAME(const int32_t* fileNumber);
/* The general open routine on a unit of the caller's choice (another file still open on it is
   closed first), outside the slot tables: CLOSER and CLOSEALL do not close it; on the unit of a
   fixed slot (2 to 9 at load) the next OPENER of that slot closes it without a note, and
   OPENFREE passes over a dynamic slot (10 to 1009) whose unit holds it. A blank name is asked
   for; name receives the name as used (cleaned, a drive letter it has replaced by inputDrive or
   outputDrive except in ".log" names, slashes turned as forwardSlashSwitch says, an output
   moved below copyRoot in copy mode). In copy mode a relative name with ".." in its folder is
   taken where the file system resolves it (the real path of the folders that exist, links
   followed, then the remaining steps by their text): back inside the working folder it is
   mirrored as the relative name it amounts to, so that "log.txt" and "..\run\log.txt" from
   the folder run share one mirror file; outside it, as its full path. A full name with ".."
   (a drive or a leading separator, not a share) that so comes back inside the working folder
   is mirrored the same way; outside it, as it reads. logUnit is the log of the notes. unit
   becomes 0 when an append to an existing file failed, else keeps its value. nameLength and
   mode are not used. A name typed at the prompt that name_len (or the 80
   characters of the reply) cannot hold is asked for again; a name that would become longer
   than name_len in copy mode stops the process with "File name too long - OPENFILE", as does a
   relative name with ".." whose folder so resolved (its full path outside the working folder,
   its relative folder inside) is longer than 1000 characters. */
VQ2_API void OPENFILE(int32_t* unit, char* name, const int32_t* nameLength, const char* kind,
                      const char* description, const int32_t* mode, const int32_t* logUnit,
                      size_t name_len, size_t kind_len, size_t description_len);
/* The premature end of a run: writes "Closing any unclosed GIS layers..." between empty lines
   and closes the GIS layers, closes every open slot unless skipCloseOnExit, then with
   promptOnExit waits after "Press Enter to Close" (an OK box in window mode), else writes
   "PROCESS EXITING WITHOUT PROMPT" between empty lines (in the log too as echoLog and
   verboseEcho say). Ends the process with status 1 through the C library's exit: the host's
   exit-time code then runs with the units EXITS left open (those opened by OPENFILE alone,
   or all of them with skipCloseOnExit), and the library closes them after it (see the
   conventions at the top). Called again from exit-time code, it takes the second end: what
   the units hold is written out (what cannot be is reported), each file that a close would
   cut is cut, this process's locks are given back, nothing is closed, and the process ends
   at once with status 1. In a forked child it leaves the parent's units and GIS layers alone. */
VQ2_API void EXITS(void);
/* The position of the last character neither blank nor NUL, 0 when none; the character after
   it, when there is one, becomes a NUL (an all-blank s is unchanged). */
VQ2_API int32_t LENSL(char* s, size_t s_len);


/* ---- end of file units -------------------------------------------------------------- */

/* ---- Geometry: primitives, hydraulic parameters, point in polygon, interpolation ---- */

/* Primitives. Points are pairs of doubles; a line or segment runs from point 1 to 2. Tests of
 * sides and intersections take no tolerance unless one is named. They are computed in doubles,
 * so where coordinates differ greatly in size, rounding can put a point that lies on a line
 * off it, or one just off it on it. They multiply coordinate differences, so they are right
 * only where coordinates and their differences lie between about 1e-80 (INSIDE_POLYGON and
 * INTERPOLATE_ELEMENT_8 1e-107, INTERSECT_LINE_V2 1e-153, POINT_POSITION_8 1e-161) and 1e153.
 * Below, products underflow to 0: at 1e-100 a point off a segment, as far off as the segment
 * is long, tests as on it, and segments apart as meeting. Above, they overflow: at 1e160 a
 * point on the line x = y tests as off it, and touching segments as apart. */

/* Angle in degrees, 0 to 180, between the directions of line A (point 1 to 2) and line B
 * (point 3 to 4); unsigned, so 90 whichever way B turns from A, 180 for opposite directions.
 * A line of zero length points along +x (along -x when its x runs from 0 to -0). */
VQ2_API double ANGLE2D(const double* x1, const double* y1, const double* x2, const double* y2,
                       const double* x3, const double* y3, const double* x4, const double* y4);
/* Distance of the two points; exactly 0 when both coordinate differences are below 1e-6. */
VQ2_API double DISTANCE(const double* x1, const double* y1, const double* x2, const double* y2);
/* DISTANCE_8: the same as DISTANCE. */
VQ2_API double DISTANCE_8(const double* x1, const double* y1, const double* x2,
                          const double* y2);
/* Writes xo(n), yo(n): the points x(n), y(n) in the local frame with origin (x0, y0) whose x
 * axis is the world x axis turned counter-clockwise by a radians (each point is shifted by
 * -x0, -y0, then turned clockwise by a). n below 1: nothing. */
VQ2_API void GEO_SHIFT(const double* x, const double* y, const int32_t* n, const double* x0,
                       const double* y0, const double* a, double* xo, double* yo);
/* Writes the bounding box xmin..xmax, ymin..ymax of the n points and the cells it covers on a
 * grid of cell size s on both axes: columns imin..imax from x, rows jmin..jmax from y, the
 * cell of c being int(c / s) + 1 (int truncating toward zero). imin and jmin are held at 0
 * or above, imax at ilim and jmax at jlim or below, each on its own side only: points wholly
 * beyond a limit give an empty window (min above max), and so do points at or below -2s on an
 * axis, whose window ends below 0 (a single x of -1000 with s 10 gives imin 0 and imax -99).
 * A NaN coordinate alone is left out of the box: the other coordinate of its point counts.
 * n below 1: nothing is written. */
VQ2_API void SET_SUB_GRID_AREA(const double* x, const double* y, const int32_t* n,
                               const double* s, const int32_t* jlim, const int32_t* ilim,
                               int32_t* jmin, int32_t* imin, int32_t* jmax, int32_t* imax,
                               double* xmin, double* ymin, double* xmax, double* ymax);
/* True when |x1 - x2| and |y1 - y2| are both strictly below tol (tol 0: always false). */
VQ2_API int32_t SAME_POINT(const double* x1, const double* y1, const double* x2,
                           const double* y2, const double* tol);
/* SAME_POINT_8: the same as SAME_POINT. */
VQ2_API int32_t SAME_POINT_8(const double* x1, const double* y1, const double* x2,
                             const double* y2, const double* tol);
/* The product of the cross products of points 3 and 4 against the unbounded line through
 * points 1 and 2: above 0 when both lie on one side, below 0 on opposite sides, 0 when either
 * lies on the line (or points 1 and 2 coincide). Only its sign is meant to be used. */
VQ2_API double SAME_SIDE(const double* x1, const double* y1, const double* x2, const double* y2,
                         const double* x3, const double* y3, const double* x4,
                         const double* y4);
/* SAME_SIDE_8: the same as SAME_SIDE. */
VQ2_API double SAME_SIDE_8(const double* x1, const double* y1, const double* x2,
                           const double* y2, const double* x3, const double* y3,
                           const double* x4, const double* y4);
/* +1 when the point (xp, yp) lies right of the line directed from point 1 to point 2; -1 when
 * it lies left of it or exactly on it. */
VQ2_API int32_t POINT_POSITION_8(const double* x1, const double* y1, const double* x2,
                                 const double* y2, const double* xp, const double* yp);
/* True when the point (xp, yp) tests as lying on the unbounded line through points 1 and 2
 * (see above); always true when points 1 and 2 coincide and the differences of the point's
 * coordinates from theirs are finite. */
VQ2_API int32_t INTERSECT_POINT(const double* x1, const double* y1, const double* x2,
                                const double* y2, const double* xp, const double* yp);
/* True when the segments 1-2 and 3-4 cross or touch (an end point on the other segment
 * counts). Two segments on one line always count, even when they are apart. */
VQ2_API int32_t INTERSECT_LINE(const double* x1, const double* y1, const double* x2,
                               const double* y2, const double* x3, const double* y3,
                               const double* x4, const double* y4);
/* INTERSECT_LINE_8: the same as INTERSECT_LINE. */
VQ2_API int32_t INTERSECT_LINE_8(const double* x1, const double* y1, const double* x2,
                                 const double* y2, const double* x3, const double* y3,
                                 const double* x4, const double* y4);
/* Where the unbounded lines of the segments 1-2 and 3-4 cross: 3 within both segments, 1
 * within segment 1 only, 2 within segment 2 only, 4 within neither, 0 parallel lines, -1 one
 * line. Within a segment means after its start point and up to its end point: a crossing at
 * point 2 or 4 is within that segment, one at point 1 or 3 is not. */
VQ2_API int32_t INTERSECT_LINE_V2(const double* x1, const double* y1, const double* x2,
                                  const double* y2, const double* x3, const double* y3,
                                  const double* x4, const double* y4);
/* INTERSECT_LINE_V2_8: the same as INTERSECT_LINE_V2. */
VQ2_API int32_t INTERSECT_LINE_V2_8(const double* x1, const double* y1, const double* x2,
                                    const double* y2, const double* x3, const double* y3,
                                    const double* x4, const double* y4);
/* True when the unbounded lines 1-2 and 3-4 cross in one point, written to xi, yi (it may lie
 * outside the segments). False, xi and yi unchanged, when both lines are vertical or their
 * slopes are equal (parallel or one line). A line of zero length counts as vertical. */
VQ2_API int32_t INTERSECTION_POINT(const double* x1, const double* y1, const double* x2,
                                   const double* y2, const double* x3, const double* y3,
                                   const double* x4, const double* y4, double* xi, double* yi);
/* INTERSECTION_POINT_8: the same as INTERSECTION_POINT. */
VQ2_API int32_t INTERSECTION_POINT_8(const double* x1, const double* y1, const double* x2,
                                     const double* y2, const double* x3, const double* y3,
                                     const double* x4, const double* y4, double* xi,
                                     double* yi);
/* Length of the vector (vx, vy); exactly 0 when |vx| and |vy| are both at most 1e-6. */
VQ2_API double VECTOR_MAGNITUDE(const double* vx, const double* vy);

/* Hydraulic parameters of a cross-section segment and of a circular section. A profile point
 * is a position x across the section and a bed elevation z, in one length unit. */

/* Flow area, surface width and wetted length of the straight profile segment (x1, z1) to
 * (x2, z2) at water level wl. Of g only the test g <= 0 counts, which gives all 0; any other
 * g, NaN too, counts as g > 0. wl below both ends gives all 0; a level at an end's elevation
 * counts that end as wet. With one end wet the wet part runs from it to where wl meets the
 * bed. Area and width take the sign of x2 - x1 (negative for a segment toward smaller x);
 * wetted is a length, never negative, and exactly 0 when the wet part's x and z extents are
 * both below 1e-6 (as DISTANCE); area and width are not snapped. */
VQ2_API void HYD_PARAM(const double* x1, const double* z1, const double* x2, const double* z2,
                       const double* wl, const double* g, double* area, double* width,
                       double* wetted);
/* HYD_PARAM of the two halves of the segment, split at its midpoint: the half from point 1
 * with g1 into area1, width1, wetted1; the half to point 2 with g2 into area2, width2,
 * wetted2. */
VQ2_API void HYD_PARAM2(const double* x1, const double* z1, const double* g1, const double* x2,
                        const double* z2, const double* g2, const double* wl, double* area1,
                        double* area2, double* width1, double* width2, double* wetted1,
                        double* wetted2);
/* Water surface width in a circular conduit of radius r at water depth d above its invert,
 * 2 sqrt(r^2 - (r - d)^2); 0 when d is below 1e-5 (dry) or above 2r - 1e-5 (full). */
VQ2_API double CIRCLE_WIDTH(const double* r, const double* d);

/* Point in polygon. The polygon is a ring list px(n), py(n): every ring closed (its first
 * vertex repeated) and followed by a copy of its second vertex; pend(np) holds the 1-based
 * index of each ring's closing vertex. A triangle A, B, C is A, B, C, A, B with n 5 and
 * pend {4}. xmin is not greater than the smallest vertex x. */

/* True when the point (x, y) lies inside: the ray from (xmin - 10, y) to it crosses the
 * boundary an odd number of times, so holes, and areas that two rings cover, are outside. On
 * the boundary the crossing rules decide: on an axis-parallel rectangle only the left side is
 * inside, the corners are outside. Fewer than 3 vertices: false. An empty part-end list, or
 * one used up while three or more vertices follow the last ring's copy of its second vertex,
 * ends the run with an empty line and "Invalid number of polygons in region sent to
 * inside_polygon routine [1] - contact <address>" (<address>: the setting supportAddress). */
VQ2_API int32_t INSIDE_POLYGON(const double* x, const double* y, const double* px,
                               const double* py, const int32_t* n, const double* xmin,
                               const int32_t* pend, const int32_t* np);
/* INSIDE_POLYGON_8: the same as INSIDE_POLYGON, with [2] in place of [1] in the message. */
VQ2_API int32_t INSIDE_POLYGON_8(const double* x, const double* y, const double* px,
                                 const double* py, const int32_t* n, const double* xmin,
                                 const int32_t* pend, const int32_t* np);

/* Interpolation at (x, y) from the corners tx(3), ty(3) of a triangle V1, V2, V3 and their
 * values tz(3): along V1V2 to the point P' where the line from V3 through (x, y) meets it,
 * then along V3P'. Linear inside the triangle down to lengths of 1e-6: a side V1V2 or a reach
 * V3P' shorter than that takes the value halfway, and INTERPOLATE_TRIANGLE takes every
 * distance as DISTANCE does (0 when both coordinate differences are below 1e-6), which is not
 * linear that close to V1 or V3. The point is not checked to lie inside, and outside it the
 * result is in general not a linear extrapolation (distances are unsigned). -99999 marks a
 * value that could not be interpolated. */

/* True with the value in z; false with z = -99999 when the line from V3 through the point is
 * parallel to V1V2 (also when V1V2 is vertical and the point is V3). */
VQ2_API int32_t INTERPOLATE_TRIANGLE(const double* x, const double* y, const double* tx,
                                     const double* ty, const double* tz, double* z);
/* INTERPOLATE_TRIANGLE_8: the same as INTERPOLATE_TRIANGLE. */
VQ2_API int32_t INTERPOLATE_TRIANGLE_8(const double* x, const double* y, const double* tx,
                                       const double* ty, const double* tz, double* z);
/* The same interpolation without a result, for a point inside a proper triangle: z is always
 * written, -99999 when the line from V3 through the point has the slope of V1V2 (when both
 * are vertical P' is taken as V1). Distances are not snapped to 0 below 1e-6; the halfway
 * rule holds. */
VQ2_API void INTERPOLATE_TRIANGLE_NO_CHECKS(const double* x, const double* y, const double* tx,
                                            const double* ty, const double* tz, double* z);
/* The value z at (x, y) in an element of n = 3 or 4 corners ex(n), ey(n) with values ez(n);
 * true when interpolated. xmin, not greater than the smallest corner x, serves the inside
 * test (INSIDE_POLYGON_8). Three corners: a point inside gives INTERPOLATE_TRIANGLE_8's result
 * and z; any other, false with z unchanged. Four: z is the mean over the triangles of three
 * corners that contain the point; none gives false with z = -99999. Other n: false, z
 * unchanged. A point on the boundary, a corner too, may count as outside. */
VQ2_API int32_t INTERPOLATE_ELEMENT_8(const double* x, const double* y, const double* ex,
                                      const double* ey, const double* ez, const int32_t* n,
                                      const double* xmin, double* z);

/* ---- end of geometry ---------------------------------------------------------------- */

#ifdef __cplusplus
}
#endif

#endif /* VELQUIN2_H */
