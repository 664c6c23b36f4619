// The Windows opener of web addresses and the start-at-login menu text.
#include "platform/desktop_links.h"

#include <doctest.h>

TEST_CASE("a web address goes to url.dll through rundll32, as one argument") {
    const auto command = platform::urlOpenerCommand("https://example.com/a%20b?q=1&r=2");
    CHECK(command.program == "rundll32");
    REQUIRE(command.arguments.size() == 2);
    CHECK(command.arguments[0] == "url.dll,FileProtocolHandler");
    CHECK(command.arguments[1] == "https://example.com/a%20b?q=1&r=2");
}

TEST_CASE("the start-at-login entry names Windows") {
    CHECK(platform::startAtLoginLabel() == "Start with Windows");
}
