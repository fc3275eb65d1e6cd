#pragma once
// Plain routines shared by every program: URL joining, delimited fields, trims and padding, hex and
// binary text, the scrambling of short secrets and its hex marking, the checksum of protocol
// messages, version comparison, letters without diacritics, URL queries, the body of an HTML page
// and the millisecond time stamp. Texts are 8-bit (Windows-1250 where it matters); positions are
// byte positions. None keeps state between calls.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/date_time.h"
#include "platform/string_list.h"

namespace lkp {

// --- URLs ---
// base + "/" + part, without doubling the slash; one leading "/" of part is always dropped.
std::string JoinUrl(const std::string& base, const std::string& part);

// --- Fields, trims and padding ---
// The text between the index-th (0-based) delimiter and the next; empty past the last field.
std::string GetField(const std::string& text, int index, char delimiter);
// 0 for an empty text, else 1 + the number of delimiters.
int CountFields(const std::string& text, char delimiter);
std::string TrimLeftSpaces(const std::string& text);   // blanks (32) only
std::string TrimRightSpaces(const std::string& text);  // blanks (32) only
std::string TrimLeftChar(const std::string& text, char c);
std::string RemoveSpaces(const std::string& text);
// Every CR and every LF becomes one blank.
std::string ReplaceLineBreaks(const std::string& text);
std::string RepeatChar(int count, char c);
// Width 0: unchanged; a text of at least `width` keeps its last `width` characters; a shorter one
// is filled up on the left with `c`.
std::string PadLeft(const std::string& text, int width, char c);
// Case-sensitive, left to right, without overlap; an empty `old_text` replaces nothing.
std::string ReplaceAll(const std::string& text, const std::string& old_text,
                       const std::string& new_text);
inline int IntMax(int a, int b) {
  return a > b ? a : b;
}
inline int IntMin(int a, int b) {
  return a < b ? a : b;
}
// The decimal value, 0 when the text is not a whole number.
int64_t StrToInt64Safe(const std::string& text);

// --- Hex and binary text ---
std::string IntToHexText(uint32_t value);  // upper case, no leading zeros, "0" for 0
// At most 8 hex digits; raises EConvertError "Hexadecimal value is too long" or
// "Invalid format of hexadecimal value". An empty text is 0.
uint32_t HexTextToInt(const std::string& text);
// The hex digits of `value`, each as four binary digits ("0000" for 0).
std::string HexToBinaryText(uint32_t value);
// Character k from the end adds 2^k when it is a digit above 0.
int64_t BinaryTextToInt(const std::string& text);
// "03AD54" and two upper-case hex digits a byte; MarkedHexToText is its exact inverse and gives an
// empty text for anything without the marker.
std::string TextToMarkedHex(const std::string& text);
std::string MarkedHexToText(const std::string& text);
// Reversible scrambling of up to 255 bytes (longer raises EConvertError "String is too long,
// scrambling aborted"): a random seed byte, then each byte plus seed plus index as 16 bits, low
// byte first. Unscrambling uses the low bytes only.
std::string ScrambleText(const std::string& text);
std::string UnscrambleText(const std::string& text);
// The sum of (byte mod 11) over the buffer, in 32 bits, mod 65535.
uint16_t ByteChecksum11(const void* buffer, size_t count);
// The sum before its mod 65535, wrapping at 2^32: the sums of a buffer's pieces add up to the
// whole buffer's, so a checksum can be taken piece by piece.
uint32_t ByteSum11(const void* buffer, size_t count);

// --- Versions, letters, dates ---
// a - b of the first part that differs (major, minor, release, build); 0 when equal.
int CompareVersions(int a1, int a2, int a3, int a4, int b1, int b2, int b3, int b4);
enum class TDiacriticsColumn { kWindows1250, kCodePage852 };
// Letters of the given code page's column replaced by their plain ASCII letter.
std::string StripDiacritics(const std::string& text, TDiacriticsColumn column);
std::string RemoveDiacritics(const std::string& text);  // Windows-1250 input
// Whole hours added; the time of day below the hour stays.
TDateTime AddHours(uint16_t hours, TDateTime value);
// The system's millisecond time stamp of a local date-time: days since 1 January of year 1
// (that day counting as 1) times 86,400,000 plus milliseconds since midnight. Raises
// EConvertError "Invalid date" outside the years 1 to 9999 or for a value that is not finite.
int64_t DateTimeToMilliseconds(TDateTime value);
// The inverse: the day count less 1 January of year 1's, plus the time of day.
TDateTime MillisecondsToDateTime(int64_t milliseconds);
// Whether a time stamp is a time of the years 1 to 9999, the only ones that decode into a date.
bool IsDateTimeStamp(int64_t milliseconds);

// --- URLs and HTML ---
// "?" and the name=value items joined by "&".
std::string BuildUrlQuery(const TStringList& items);
std::string AddUrlParam(const std::string& name, const std::string& value, bool encode);
// Letters, digits and "_" stay, a blank is %20, every other byte %XX.
std::string UrlEncode(const std::string& text);
// The text between the <body ...> tag and </body> (or </html>), blanks trimmed; empty when
// neither end tag is there.
std::string ExtractHtmlBody(const std::string& page);

// --- Matching ---
// Case-sensitive; "*" any run, "?" one character. An empty text matches only an empty pattern.
bool MatchWildcard(const std::string& text, const std::string& pattern);
// Equal directories (ignoring case), then the upper-cased name and mask compared field by field
// at "." (first two fields).
bool MatchFileMask(const std::string& name, const std::string& mask);

// Raises Exception "Capture interface error [%x]" for a non-zero capture-backend result code.
void RaiseDirectXError(int32_t result_code);

}  // namespace lkp
