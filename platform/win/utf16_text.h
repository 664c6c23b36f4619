#pragma once
// Text conversions between the UTF-16 that Win32 speaks and the UTF-8 the rest of the program uses.

#include <string>
#include <string_view>

namespace platform::win {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);
std::string toUtf8(std::wstring_view text);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// Without white space (Unicode White_Space and the byte-order mark) at both ends.
std::u16string_view trimWhite(std::u16string_view text);

// Wide text as std::u16string: wchar_t is a 16-bit UTF-16 unit on Windows.
std::u16string toU16(std::wstring_view text);

// The system's message for a Win32 error code, in UTF-8, without the trailing line break.
std::string systemMessage(unsigned long code);

} // namespace platform::win
