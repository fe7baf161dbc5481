// Small console routines: writing part of a text without line advance, the significant
// length of a text with a NUL mark for code that expects NUL-terminated strings, yes-or-no
// questions, the letter flags and a sign comparison.
//
// Every console read that meets the end of the input ends the run through EXITS.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/fixed.h"

namespace vq2::files {

// Writes characters 1 to n of s without line advance; n of 0 or less writes nothing.
void PUTCHARS(std::string_view s, int32_t n);

// The length up to the first blank or NUL, which becomes a NUL; the whole length when there
// is none.
int32_t CSTRLEN(MutableText s);

// The position of the last character of s that is neither blank nor NUL, 0 when none.
std::size_t significant_length(std::string_view s);

// significant_length(s); the character after that position, when there is one, becomes a
// NUL. An all-blank text is unchanged.
int32_t LENSL(MutableText s);

// Reads one console line after "Set flags: " and sets the flag of every letter in its first
// 26 characters.
void SETFLAGS();

// Writes s up to its last significant character (LENSL) without line advance.
void PROMPT(MutableText s);

// Waits for one console line (discarded), then n = LENSL(s).
void WAITLENSL(MutableText s, int32_t& n);

// Writes the question and "? ", reads a reply: true when it begins with "y" or "Y".
bool ASKYES(std::string_view question);

// True when a and b are both 0 or more, or both below 0.
bool SAMESIGN(double a, double b);

}  // namespace vq2::files
