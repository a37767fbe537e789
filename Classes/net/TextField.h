#pragma once
// The one way a handler takes a text field out of a received record: never past the field,
// always NUL-terminated, whatever the sender put there.

#include <cstddef>
#include <string>
#include <string_view>

#include "protocol/WireCodec.h"

// Copies the field's bytes up to its first NUL (or its end) into dst, cut to dst_size - 1
// bytes and always NUL-terminated. Returns the bytes copied. Nothing is written when
// dst_size is 0.
size_t CopyTextField(char* dst, size_t dst_size, const void* field, size_t field_size);

// The field's bytes up to its first NUL, never past field_size.
std::string TextFieldRaw(const void* field, size_t field_size);

// The field converted from GB2312 to UTF-8 (a2u) up to its last whole character; empty
// when it is not valid GB2312.
std::string TextFieldUtf8(const void* field, size_t field_size);

template <size_t N>
std::string TextFieldUtf8(const char (&field)[N]) {
  return TextFieldUtf8(field, N);
}

// The next field of r converted from GB2312 to UTF-8; empty when it is not there or not
// valid GB2312.
std::string ReadTextUtf8(CWireReader& r, size_t field_size);
