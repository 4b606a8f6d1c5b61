// Text at the edge of the Windows system (only the Windows files of the
// program use it): the program's UTF-8 names and the system's UTF-16 ones,
// and the system's error codes in words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brevane {

// UTF-8 to UTF-16; bytes that are no UTF-8 become U+FFFD.
std::wstring to_wide(std::string_view utf8);

// True when `bytes` are UTF-8 throughout (an empty text is).
bool is_utf8(std::string_view bytes);

// Text in a code page of Windows (1252, the console's 850, ...) to UTF-16.
std::wstring code_page_to_wide(std::string_view bytes, uint32_t code_page);

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view wide);

// The name of a file as the wide file functions take it.  A name whose full
// path is too long for the classic limit of 260 characters gets the "\\?\"
// form, which has no such limit (Windows 10 and 11 still keep it for the
// classic form unless a registry setting lifts it).
std::wstring windows_path(const std::string& utf8);

// What an error code of the system means, in the words the POSIX program
// uses where there is one ("Permission denied"), else the system's own.
std::string windows_error_text(uint32_t error);

}  // namespace brevane
