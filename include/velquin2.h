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
 *  - The library is single-threaded: call it from one thread, one routine at a time.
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
  int32_t msgLogUnit;        /*     0  log file unit; used when 1 or more            */
  char msgLine[4][10000];    /*     4  main line, two continuation lines, summary    */
  char msgPrefix[8];         /* 40004  blank: still to be classified                 */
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
  int32_t msgCsvUnit;        /* 70064  messages CSV file unit; used when 1 or more   */
  int32_t reserved2;         /* 70068  never read or written by the library          */
  double msgX;               /* 70072                                                */
  double msgY;               /* 70080                                                */
  int32_t msgOneLine;        /* 70088  logical                                       */
  int32_t msgLayerID;        /* 70092  messages GIS layer                            */
  int32_t msgCheckLayerID;   /* 70096  checks GIS layer                              */
  int32_t msgUnused;         /* 70100  never read or written by the library          */
  char msgWikiLink[64];      /* 70104                                                */
  double msgX0;              /* 70168  origin of the column of non-located messages  */
  double msgY0;              /* 70176                                                */
  double msgDY;              /* 70184  spacing of that column; 0 or less: not drawn  */
  int32_t msgNoXYCount;      /* 70192                                                */
  int32_t msgEqualsRequired; /* 70196  logical: a line without "==" is fatal         */
} VQ2_DMESSAGES;

VQ2_API extern VQ2_DMESSAGES DMESSAGES;

/* ---------------------------------------------------------------------------------------
 * Host settings.
 *
 * The module switches (file units, exit, messages, GIS) are read and written by name,
 * case ignored, through one family of calls. A setter or getter returns -1 when the name
 * is a setting of that type, else 0 and nothing changes. The names and their values
 * before first use are listed in the README.
 * ------------------------------------------------------------------------------------- */
VQ2_API int32_t VQ2SETLOGICAL(const char* name, const int32_t* value, size_t name_len);
VQ2_API int32_t VQ2GETLOGICAL(const char* name, int32_t* value, size_t name_len);
VQ2_API int32_t VQ2SETINTEGER(const char* name, const int32_t* value, size_t name_len);
VQ2_API int32_t VQ2GETINTEGER(const char* name, int32_t* value, size_t name_len);
VQ2_API int32_t VQ2SETTEXT(const char* name, const char* value, size_t name_len,
                           size_t value_len);
VQ2_API int32_t VQ2GETTEXT(char* result, size_t result_len, const char* name, size_t name_len);

/* ---- Control-file lines and commands ------------------------------------------------ */

/* Writes s trimmed into exactly 256 characters at out: out must hold at least 256
 * characters, whatever out_len says. */
VQ2_API void SS256(char* out, const char* s, size_t out_len, size_t s_len);
/* Reads the next line of the unit into line, removes its tabs, left-adjusts it, cuts its
 * comment ("#" or "!") and substitutes its variables; true when it has content. The end of
 * the file or a read failure ends the run with a message. */
VQ2_API int32_t READLINE(const int32_t* unit, char* line, size_t line_len);
/* True for a blank or comment line; line is left-adjusted, its comment cut and its
 * variables substituted in place. */
VQ2_API int32_t COMMENTLINE(char* line, size_t line_len);
VQ2_API int32_t NUMBERLINE(char* line, size_t line_len);
VQ2_API int32_t POSITIVEINTEGERNUMBER(char* s, size_t s_len);
VQ2_API int32_t BLANK(char* s, size_t s_len);
VQ2_API int32_t FLAGEXISTS(const char* line, const char* flag, size_t line_len, size_t flag_len);
VQ2_API int32_t FLAGEXISTSRET(const char* line, const char* flag, char* rest, size_t line_len,
                              size_t flag_len, size_t rest_len);
VQ2_API int32_t READGIS(const char* line, const char* what, size_t line_len, size_t what_len);
VQ2_API int32_t WRITEGIS(const char* line, const char* what, size_t line_len, size_t what_len);
VQ2_API int32_t READROWCOL(const char* line, const char* what, size_t line_len, size_t what_len);
/* Splits line at the delimiter (or after position characters) into command and rest. */
VQ2_API int32_t CHECKLINE(const char* line, const char* keyword, const char* delimiter,
                          const int32_t* position, char* rest, char* command, size_t line_len,
                          size_t keyword_len, size_t delimiter_len, size_t rest_len,
                          size_t command_len);
/* Splits a command line at "==" into command and value, or accepts a bare keyword line
 * (upper-cased in place); any other line is a warning, or ends the run when
 * DMESSAGES.msgEqualsRequired is true. Always returns true. */
VQ2_API int32_t COMMANDLINE(char* line, char* value, char* command, size_t line_len,
                            size_t value_len, size_t command_len);

/* ---- end of control-file lines ------------------------------------------------------ */

/* ---- Text cleaning and comparison --------------------------------------------------- */

/* Text results are cut at result_len and blank-padded; trailing blanks of an input are
 * never processed. Only the blank counts as blank; letters are ASCII. */
VQ2_API void TRIMF(char* result, size_t result_len, const char* s, size_t s_len);
VQ2_API void UPPERCASE(char* result, size_t result_len, const char* s, size_t s_len);
VQ2_API void LOWERCASE(char* result, size_t result_len, const char* s, size_t s_len);
VQ2_API void REMOVESPACES(char* result, size_t result_len, const char* s, size_t s_len);
VQ2_API void REMOVEQUOTES(char* result, size_t result_len, const char* s, size_t s_len);
/* Only the first character of replacement is used; a NUL character drops the others. */
VQ2_API void ALPHANUMERICONLY(char* result, size_t result_len, const char* s,
                              const char* replacement, size_t s_len, size_t replacement_len);
VQ2_API void CLEANATTRIBUTENAME(char* result, size_t result_len, const char* s, size_t s_len);
VQ2_API void DOUBLEQUOTE(char* result, size_t result_len, const char* s, size_t s_len);
VQ2_API void SPACETOUNDERSCORE(char* result, size_t result_len, const char* s, size_t s_len);
VQ2_API void REPLACE(char* result, size_t result_len, const char* line, const char* find,
                     const char* replacement, size_t line_len, size_t find_len,
                     size_t replacement_len);
VQ2_API void REPLACEALL(char* result, size_t result_len, const char* line, const char* find,
                        const char* replacement, size_t line_len, size_t find_len,
                        size_t replacement_len);
VQ2_API int32_t ASAME(const char* a, const char* b, size_t a_len, size_t b_len);
VQ2_API int32_t ASAMECS(const char* a, const char* b, size_t a_len, size_t b_len);


/* ---- end of text cleaning ----------------------------------------------------------- */

/* ---- Keyword and comma-separated values --------------------------------------------- */

/* A value by keyword ("keyword = value", the keyword searched in lower_line, the lower-case
 * copy of line) or, when the keyword is absent or blank, comma-separated field n; commas
 * inside quotes do not separate and quotes are removed. A keyword without "=" after it,
 * and a value that is no number, end the process with a message. */
VQ2_API void EXTRACTSTRING(char* result, size_t result_len, const char* line,
                           const char* lower_line, const char* keyword, const int32_t* n,
                           size_t line_len, size_t lower_line_len, size_t keyword_len);
VQ2_API void EXTRACTSTRINGREM(char* result, size_t result_len, const char* line,
                              const char* lower_line, const char* keyword, const int32_t* n,
                              size_t line_len, size_t lower_line_len, size_t keyword_len);
VQ2_API int32_t EXTRACTINTEGER(const char* line, const char* lower_line, const char* keyword,
                               const int32_t* n, const int32_t* default_value, size_t line_len,
                               size_t lower_line_len, size_t keyword_len);
VQ2_API double EXTRACTREAL(const char* line, const char* lower_line, const char* keyword,
                           const int32_t* n, const double* default_value, size_t line_len,
                           size_t lower_line_len, size_t keyword_len);
/* CSV fields are separated by every comma, quotes or not. */
VQ2_API int32_t CSVCOLUMN(const char* header, const char* name, const int32_t* default_value,
                          size_t header_len, size_t name_len);
VQ2_API int32_t CSVVALUE(const char* line, const int32_t* column, double* value,
                         size_t line_len);


/* ---- end of values ------------------------------------------------------------------ */

/* ---- Number to text ----------------------------------------------------------------- */

/* Numbers as left-adjusted texts from a 20-character field (20 asterisks when a value does
 * not fit). Counts of digits, decimals and widths are taken within 0 to 20. */
VQ2_API void AINTEGER(char* result, size_t result_len, const int32_t* i);
VQ2_API void AINTEGER8(char* result, size_t result_len, const int64_t* i);
VQ2_API void AINTEGERPREC0(char* result, size_t result_len, const int32_t* i, const int32_t* n);
VQ2_API void AINTEGER8PREC0(char* result, size_t result_len, const int64_t* i,
                            const int32_t* n);
VQ2_API void AREAL(char* result, size_t result_len, const double* x);
VQ2_API void AREAL8(char* result, size_t result_len, const double* x);
VQ2_API void AREALD(char* result, size_t result_len, const double* x, const int32_t* ndec);
VQ2_API void AREALD8(char* result, size_t result_len, const double* x, const int32_t* ndec);
VQ2_API void AREALD4(char* result, size_t result_len, const float* x, const int32_t* ndec);
VQ2_API void AREALDPREC0(char* result, size_t result_len, const double* x, const int32_t* ndec,
                         const int32_t* nprec);

/* ---- end of number to text ---------------------------------------------------------- */

/* ---- Substrings, number counts, dates and times ------------------------------------- */

/* The tabs of line are removed in place. The separator is used at its full length,
 * trailing blanks included. */
VQ2_API int32_t NUMBEROFSUBSTRINGS(char* line, const char* separator, size_t line_len,
                                   size_t separator_len);
VQ2_API void SUBSTRING(char* result, size_t result_len, const char* line, const char* separator,
                       const int32_t* n, size_t line_len, size_t separator_len);
VQ2_API int32_t NUMBEROFNUMBERS(const char* line, size_t line_len);
/* date: "YYYYMMDD". -1 for an unreadable field, a month outside 1 to 12 or a date_len
 * below 8. */
VQ2_API int32_t NUMBEROFDAYS(const char* date, size_t date_len);


/* ---- end of substrings and dates ---------------------------------------------------- */

/* ---- File names and folder paths ---------------------------------------------------- */

/* Windows-style paths: "\" or "/" separators, "C:" drives, "\\server\share" roots, "."
 * and ".." steps. Routines that work on a copy cut it at 1000 characters. */
VQ2_API void CHANGEDRIVE(char* path, const char* drive, size_t path_len, size_t drive_len);
VQ2_API void DOSPATH(char* result, size_t result_len, const char* path, size_t path_len);
VQ2_API void REMOVEDOTDOT(char* result, size_t result_len, const char* path, size_t path_len);
VQ2_API void ADDFOLDER(char* result, size_t result_len, const char* folder, const char* file,
                       size_t folder_len, size_t file_len);
VQ2_API void FILEEXT(char* result, size_t result_len, const char* path, size_t path_len);
VQ2_API void FILEEXTKC(char* result, size_t result_len, const char* path, size_t path_len);
VQ2_API void FILE___EXT(char* result, size_t result_len, const char* path, size_t path_len);
VQ2_API void FILENAME(char* result, size_t result_len, const char* path, size_t path_len);
VQ2_API void FILENAMEEXT(char* result, size_t result_len, const char* path, size_t path_len);
VQ2_API void FILENAMENO_(char* result, size_t result_len, const char* path, size_t path_len);
VQ2_API void FILENAMEPATH(char* result, size_t result_len, const char* path, size_t path_len);
VQ2_API void FILENAMEPATHNO_(char* result, size_t result_len, const char* path,
                             size_t path_len);
VQ2_API void FILEFOLDERPATH(char* result, size_t result_len, const char* path, size_t path_len);
/* path is left-adjusted and cleaned in place as well. */
VQ2_API void CLEANPATH(char* result, size_t result_len, char* path, size_t path_len);
/* path is changed in place only when the setting forwardSlashSwitch is true. */
VQ2_API void CORRECTSLASH(char* result, size_t result_len, char* path, size_t path_len);


/* ---- end of paths ------------------------------------------------------------------- */

/* ---- Issuing messages --------------------------------------------------------------- */

/* Issues the message composed in DMESSAGES with n empty lines before it on the console and
 * in the log (n -1: log only; -2 or less: neither), writes its messages CSV line, and
 * clears the message members. The log and CSV lines are flushed as they are written.
 * The first message issued (by DMESSAGE or DMESSAGEXY) blanks every text member that still
 * holds only the NUL characters of the load, so a first DMESSAGECLEAR may be left out. */
VQ2_API void DMESSAGE(const int32_t* n);
/* The same for a message at (x, y); a position less than 1.0 from (msgX0, msgY0), or one
 * whose x or y is not finite, counts as none, and y then receives the place of the message
 * in the column of such messages. Pass copies of msgX0 and msgY0, never the members
 * themselves. n = -99 issues without any printing or CSV line. */
VQ2_API void DMESSAGEXY(const int32_t* n, const double* x, double* y);
VQ2_API void DMESSAGECLEAR(void);
VQ2_API void DMESSAGERESETCOUNTERS(void);
/* An empty line and a line of 80 underscores on the console, and on the unit when it is 1
 * or more. */
VQ2_API void DLINE(const int32_t* unit);

/* ---- end of messages ---------------------------------------------------------------- */

/* ---- File units, opening, pause and exit, console ----------------------------------- */
/*
 * Every file of the library and of its host is opened through unit tables: 8 fixed slots
 * (file numbers 1 to 8, each remembering a file name) and 1000 dynamic slots. A unit
 * obtained here can be handed to READLINE or set as msgLogUnit / msgCsvUnit.
 *
 * kind is the two-character open-kind code:
 *   inputs (must exist)  "I " text, "UI" unformatted, "BI" binary, "BE" binary big-endian,
 *                        "DI" direct access, "DE" direct access big-endian
 *   outputs (replaced)   "O ", "F " text, "UO" unformatted, "BO" binary, "BN" big-endian
 *   outputs (kept)       "A " text append, "AB" binary append, "S " text, "SB" binary,
 *                        "SE" binary big-endian (cut to what was written at close),
 *                        "DX" direct access read/write (must exist)
 *   "IO"                 text, opened or created
 * Missing names are asked for, locked outputs retried and missing folders created as the
 * settings (windowMode, autoCreateFolders, ...) say; fatal cases end the process. Names are
 * worked in 1000 characters: a longer name is never cut and opened, the run ends with
 * "File name too long - " and the routine's name.
 */
/* Numbers the slots from n (fixed units m-7..m, dynamic m+1..m+1000, m = max(n, 9)) and
   resets the settings; stored names are kept. Optional: the tables hold these values (with
   m = 9) from load. An n above 2147482647 ends the run with "Unit number too large -
   INITUNITS" and changes nothing. */
VQ2_API void INITUNITS(const int32_t* n);
/* Opens fixed slot fileNumber under its stored name; a slot without a name is asked for one
   when mode > 0, else the run ends. */
VQ2_API void OPENER(const int32_t* fileNumber, int32_t* unit, const char* kind,
                    const char* description, const int32_t* mode, size_t kind_len,
                    size_t description_len);
/* Stores name in fixed slot fileNumber, then OPENER. */
VQ2_API void OPENAS(const int32_t* fileNumber, int32_t* unit, const char* name, const char* kind,
                    const char* description, const int32_t* mode, size_t name_len,
                    size_t kind_len, size_t description_len);
/* A slot without a name takes the name of slot 1 with the two-character prefix in place of
   its own "x_" prefix (or in front of it), then OPENER. */
VQ2_API void OPENPREFIX(const int32_t* fileNumber, int32_t* unit, const char* kind,
                        const char* description, const int32_t* mode, const char* prefix,
                        size_t kind_len, size_t description_len, size_t prefix_len);
/* Opens prefix + base name of slot 1 + extension (blanks dropped) on a dynamic slot. */
VQ2_API void OPENBASE(int32_t* unit, const char* kind, const char* prefix, const char* extension,
                      size_t kind_len, size_t prefix_len, size_t extension_len);
/* Opens name on the first free dynamic slot; recordLength is the record length of "DI" and
   "DE". */
VQ2_API void OPENFREE(int32_t* unit, const char* kind, const char* name,
                      const int32_t* recordLength, size_t kind_len, size_t name_len);
/* Closes the slot on this unit when it is open (with a note) and sets unit to 0. Output that
   cannot be written at the close is reported on the console, naming the file. */
VQ2_API void CLOSER(int32_t* unit);
/* Closes every open slot, reporting output that cannot be written as CLOSER does; the log
   unit setting becomes 0. */
VQ2_API void CLOSEALL(void);
/* 101 (.mif), 102 (.mid), 111 (.12da) for a dynamic slot's unit, else 0. */
VQ2_API int32_t UNITTYPE(const int32_t* unit);
/* Logical: fixed slot fileNumber has a name. */
VQ2_API int32_t NAMED(const int32_t* fileNumber);
/* The name of fixed slot fileNumber (its first 80 characters). */
VQ2_API void GETNAM(const int32_t* fileNumber, char* name, size_t name_len);
VQ2_API void CLEARNAME(const int32_t* fileNumber);
/* The general open routine on a unit of the caller's choice; name receives the name as
   used; unit becomes 0 when an append to an existing file failed. nameLength and mode are
   not used. A name typed at the prompt that name_len (or the 80 characters of the reply)
   cannot hold is asked for again; a name that would become longer than name_len in copy
   mode ends the run. */
VQ2_API void OPENFILE(int32_t* unit, char* name, const int32_t* nameLength, const char* kind,
                      const char* description, const int32_t* mode, const int32_t* logUnit,
                      size_t name_len, size_t kind_len, size_t description_len);
/* Closes the GIS layers and all units, prompts as set, and ends the process (status 1). */
VQ2_API void EXITS(void);
/* The position of the last character neither blank nor NUL; the character after it, when
   there is one, becomes a NUL. */
VQ2_API int32_t LENSL(char* s, size_t s_len);


/* ---- end of file units -------------------------------------------------------------- */

/* ---- Geometry: primitives, hydraulic parameters, point in polygon, interpolation ---- */

/* Primitives. Points are pairs of doubles; a line or segment runs from point 1 to 2. */
VQ2_API double ANGLE2D(const double* x1, const double* y1, const double* x2, const double* y2,
                       const double* x3, const double* y3, const double* x4, const double* y4);
VQ2_API double DISTANCE(const double* x1, const double* y1, const double* x2, const double* y2);
VQ2_API double DISTANCE_8(const double* x1, const double* y1, const double* x2,
                          const double* y2);
VQ2_API void GEO_SHIFT(const double* x, const double* y, const int32_t* n, const double* x0,
                       const double* y0, const double* a, double* xo, double* yo);
VQ2_API void SET_SUB_GRID_AREA(const double* x, const double* y, const int32_t* n,
                               const double* s, const int32_t* jlim, const int32_t* ilim,
                               int32_t* jmin, int32_t* imin, int32_t* jmax, int32_t* imax,
                               double* xmin, double* ymin, double* xmax, double* ymax);
VQ2_API int32_t SAME_POINT(const double* x1, const double* y1, const double* x2,
                           const double* y2, const double* tol);
VQ2_API int32_t SAME_POINT_8(const double* x1, const double* y1, const double* x2,
                             const double* y2, const double* tol);
VQ2_API double SAME_SIDE(const double* x1, const double* y1, const double* x2, const double* y2,
                         const double* x3, const double* y3, const double* x4,
                         const double* y4);
VQ2_API double SAME_SIDE_8(const double* x1, const double* y1, const double* x2,
                           const double* y2, const double* x3, const double* y3,
                           const double* x4, const double* y4);
VQ2_API int32_t POINT_POSITION_8(const double* x1, const double* y1, const double* x2,
                                 const double* y2, const double* xp, const double* yp);
VQ2_API int32_t INTERSECT_POINT(const double* x1, const double* y1, const double* x2,
                                const double* y2, const double* xp, const double* yp);
VQ2_API int32_t INTERSECT_LINE(const double* x1, const double* y1, const double* x2,
                               const double* y2, const double* x3, const double* y3,
                               const double* x4, const double* y4);
VQ2_API int32_t INTERSECT_LINE_8(const double* x1, const double* y1, const double* x2,
                                 const double* y2, const double* x3, const double* y3,
                                 const double* x4, const double* y4);
VQ2_API int32_t INTERSECT_LINE_V2(const double* x1, const double* y1, const double* x2,
                                  const double* y2, const double* x3, const double* y3,
                                  const double* x4, const double* y4);
VQ2_API int32_t INTERSECT_LINE_V2_8(const double* x1, const double* y1, const double* x2,
                                    const double* y2, const double* x3, const double* y3,
                                    const double* x4, const double* y4);
VQ2_API int32_t INTERSECTION_POINT(const double* x1, const double* y1, const double* x2,
                                   const double* y2, const double* x3, const double* y3,
                                   const double* x4, const double* y4, double* xi, double* yi);
VQ2_API int32_t INTERSECTION_POINT_8(const double* x1, const double* y1, const double* x2,
                                     const double* y2, const double* x3, const double* y3,
                                     const double* x4, const double* y4, double* xi,
                                     double* yi);
VQ2_API double VECTOR_MAGNITUDE(const double* vx, const double* vy);

/* Hydraulic parameters of a cross-section segment and of a circular section. */
VQ2_API void HYD_PARAM(const double* x1, const double* z1, const double* x2, const double* z2,
                       const double* wl, const double* g, double* area, double* width,
                       double* wetted);
VQ2_API void HYD_PARAM2(const double* x1, const double* z1, const double* g1, const double* x2,
                        const double* z2, const double* g2, const double* wl, double* area1,
                        double* area2, double* width1, double* width2, double* wetted1,
                        double* wetted2);
VQ2_API double CIRCLE_WIDTH(const double* r, const double* d);

/* Point in polygon. The polygon is a ring list px(n), py(n): every ring closed (its first
 * vertex repeated) and followed by a copy of its second vertex; pend(np) holds the 1-based
 * index of each ring's closing vertex. xmin is not greater than the smallest vertex x. */
VQ2_API int32_t INSIDE_POLYGON(const double* x, const double* y, const double* px,
                               const double* py, const int32_t* n, const double* xmin,
                               const int32_t* pend, const int32_t* np);
VQ2_API int32_t INSIDE_POLYGON_8(const double* x, const double* y, const double* px,
                                 const double* py, const int32_t* n, const double* xmin,
                                 const int32_t* pend, const int32_t* np);

/* Interpolation at (x, y) from the corners tx(3), ty(3) of a triangle and their values
 * tz(3); -99999 marks a value that could not be interpolated. */
VQ2_API int32_t INTERPOLATE_TRIANGLE(const double* x, const double* y, const double* tx,
                                     const double* ty, const double* tz, double* z);
VQ2_API int32_t INTERPOLATE_TRIANGLE_8(const double* x, const double* y, const double* tx,
                                       const double* ty, const double* tz, double* z);
VQ2_API void INTERPOLATE_TRIANGLE_NO_CHECKS(const double* x, const double* y, const double* tx,
                                            const double* ty, const double* tz, double* z);
/* An element of n = 3 or 4 corners ex(n), ey(n) with values ez(n). */
VQ2_API int32_t INTERPOLATE_ELEMENT_8(const double* x, const double* y, const double* ex,
                                      const double* ey, const double* ez, const int32_t* n,
                                      const double* xmin, double* z);

/* ---- end of geometry ---------------------------------------------------------------- */

#ifdef __cplusplus
}
#endif

#endif /* VELQUIN2_H */
