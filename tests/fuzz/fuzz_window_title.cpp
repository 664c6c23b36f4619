// Window readings from the system: any UTF-16 (unpaired surrogates included) as the executable's name and
// the window title. The input is code units, the first of them the length of the executable's name; the
// first byte also names one of the browsers, so that their title rules are reached as well.

#include "app/sensing/foreground.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    if (units.empty())
        return 0;
    const std::size_t split = std::min<std::size_t>(units[0] % 64, units.size() - 1);
    platform::ForegroundWindow window{units.substr(1, split), units.substr(1 + split)};

    const std::optional<ForegroundInfo> info = foregroundInfo(window);
    if (!info || info->app.isEmpty())
        std::abort(); // a window always counts for some application
    (void)friendlyApp(fromUtf16(window.executable));

    static const char* const browsers[] = {"Google Chrome", "Microsoft Edge", "Firefox",
                                           "Opera",         "Brave",          "Chromium"};
    const QString browser = QString::fromLatin1(browsers[data[0] % std::size(browsers)]);
    const auto [site, title] = splitBrowserTitle(browser, fromUtf16(window.title));
    (void)site;
    (void)title;
    (void)splitBrowserTitle(info->app, fromUtf16(window.title));
    return 0;
}
