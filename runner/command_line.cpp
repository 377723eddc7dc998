/*
 * Turns the process's arguments into UTF-8 strings without the program path. On Windows the UTF-16
 * arguments are re-encoded by wideToUtf8; elsewhere bytesToUtf8 checks the bytes and returns them
 * unchanged. Both answer invalid input with an empty string, which is still added so that later
 * arguments keep their positions.
 */
#include "command_line.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace host {
namespace {
// Does not check `cp`: callers pass no surrogate and nothing above 0x10FFFF. For example, 0x20AC
// gives the bytes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}
}  // namespace

std::string wideToUtf8(std::u16string_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t u = wide[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF) return {};
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            const char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(wide[i + 1]) - 0xDC00);
            appendUtf8(out, cp);
            // Skips the low half, which the next pass would otherwise reject as unpaired.
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return {};
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::string bytesToUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return {};
        }
        // The last continuation byte sits at i + extra, so a sequence cut off by the end is
        // refused before it is read.
        if (i + size_t(extra) >= s.size()) return {};
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((cc & 0xC0) != 0x80) return {};
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // C0 AF decodes to 0x2F, below the 0x80 minimum for two bytes, so it is refused.
        if (cp < kMin[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return {};
        i += size_t(extra) + 1;
    }
    return std::string(s);
}

std::vector<std::string> readCommandLineArguments(int argc, char** argv) {
    std::vector<std::string> out;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t** list = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!list) return out;
    for (int i = 1; i < count; ++i) {
        out.push_back(wideToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(list[i]))));
    }
    ::LocalFree(list);
#else
    for (int i = 1; i < argc; ++i) out.push_back(argv[i] ? bytesToUtf8(argv[i]) : std::string());
#endif
    return out;
}
}  // namespace host
