// UTF-16 from Win32 to UTF-8, and the UTF-8 check the vault applies to a decrypted token.
#include "platform/win/utf16_text.h"

#include <doctest.h>
#include <string>
#include <vector>

TEST_CASE("well-formed UTF-8 only") {
    struct Case {
        std::string name;
        std::string bytes;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"empty", "", true},
        {"ASCII and all sequence lengths", "a\xc3\xa9\xe2\x9c\x93\xf0\x9f\x98\x80", true},
        {"highest code point", "\xf4\x8f\xbf\xbf", true},
        {"above U+10FFFF", "\xf4\x90\x80\x80", false},
        {"overlong slash", "\xc0\xaf", false},
        {"overlong three-byte", "\xe0\x80\xaf", false},
        {"encoded surrogate", "\xed\xa0\x80", false},
        {"cut short at the end", "ok\xe2\x9c", false},
        {"lone continuation byte", "\x80", false},
        {"continuation missing", "\xc3(", false},
        {"byte never used", "\xff", false},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        CHECK(platform::win::isValidUtf8(c.bytes) == c.valid);
    }
}

TEST_CASE("UTF-16 to UTF-8") {
    using platform::win::toUtf8;
    CHECK(toUtf8(std::u16string_view(u"Grüße — Тест ✓")) == "Grüße — Тест ✓");
    CHECK(toUtf8(std::u16string_view(u"\U0001F600")) == "\xf0\x9f\x98\x80"); // surrogate pair joined
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00};                    // unpaired halves
    CHECK(toUtf8(std::u16string_view(lone, 4)) == "a\xef\xbf\xbd"
                                                  "b\xef\xbf\xbd");
}

TEST_CASE("white space trimmed at both ends only") {
    using platform::win::trimWhite;
    CHECK(trimWhite(u" \t\r\n\u00a0\u3000a b\ufeff\u2029") == u"a b");
    CHECK(trimWhite(u"   ").empty());
}
