// UTF-8 from X11 and /proc into UTF-16, with damaged input.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "platform/linux/utf16_text.h"

#include <doctest/doctest.h>

TEST_CASE("utf8ToUtf16") {
    struct Row {
        const char* name;
        std::string bytes;
        std::u16string expected;
    };
    const Row rows[] = {
        {"empty", "", u""},
        {"ASCII", "Terminal — bash", u"Terminal — bash"},
        {"two and three bytes", "Résumé 東京", u"Résumé 東京"},
        {"four bytes become a surrogate pair", "a\xF0\x9F\x99\x82z", u"a\U0001F642z"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"embedded NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
        {"bytes never used", "\xC0\xC1\xF5\xFF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"overlong two bytes", "\xC0\x80", u"\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut off at the end", "ok\xF0\x9F\x99", u"ok\uFFFD"},
        {"cut off before ASCII",
         "\xE6\x9D"
         "x",
         u"\uFFFDx"},
        {"cut off before another sequence", "\xE6\xC3\xA9", u"\uFFFDé"},
    };
    for (const auto& row : rows) {
        CAPTURE(row.name);
        CHECK(platform::utf8ToUtf16(row.bytes) == row.expected);
    }
}
