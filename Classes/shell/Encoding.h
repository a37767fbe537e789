#pragma once
// Text bridges between the three encodings of the client: UTF-8 (what is drawn and typed),
// GB2312 (every text field a server sends or expects) and UTF-32 (the compiled-in UI texts;
// wchar_t is 32 bits on every target we build for).

#include <cstddef>
#include <string>
#include <string_view>

// Converts in_len bytes of `in` from the encoding `from` to `to` into `out`, which is zeroed
// first (all out_len bytes). Returns 0 on success, -1 when the conversion cannot be opened or
// the input is not valid in `from` (including a truncated sequence) or does not fit in out.
// Callers keep room for a terminating NUL: a result that fills out completely is not ended.
int code_convert(const char* from, const char* to, const char* in, std::size_t in_len, char* out,
                 std::size_t out_len);

// GB2312 -> UTF-8 of a NUL-terminated text; an empty string when it is not GB2312 (or null).
std::string a2u(const char* text);
// UTF-8 -> GB2312 of a NUL-terminated text; an empty string when it has no GB2312 form.
std::string u2a(const char* text);

// UTF-32 -> UTF-8. A code unit above 0x10FFFF (or negative) becomes "?". The first form
// replaces the contents of out.
void WStrToUTF8(std::string& out, std::wstring_view wide);
std::string WStrToUTF8(std::wstring_view wide);
