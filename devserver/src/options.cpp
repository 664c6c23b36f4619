#include "options.h"

#include <cstring>

const char* usageText() {
    return "usage: orvalen-devserver [--host 127.0.0.1] [--port 8787] [--data DIR]\n"
           "                         [--tls-cert FILE --tls-key FILE] [--admin-token TEXT]\n"
           "                         [--demo-email TEXT] [--demo-password TEXT] [--timezone ZONE]\n";
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error, bool& help) {
    help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help = true;
            return true;
        }
        std::string name = arg, value;
        bool inlineValue = false;
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        auto take = [&](std::string& out) {
            if (inlineValue) {
                out = value;
                return true;
            }
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string portText;
        if (name == "--host") {
            if (!take(o.host))
                return false;
        } else if (name == "--port") {
            if (!take(portText))
                return false;
            char* end = nullptr;
            const long p = std::strtol(portText.c_str(), &end, 10);
            if (portText.empty() || *end || p < 0 || p > 65535) {
                error = "--port needs a number from 0 to 65535";
                return false;
            }
            o.port = static_cast<int>(p);
        } else if (name == "--data") {
            if (!take(o.dataDir))
                return false;
        } else if (name == "--tls-cert") {
            if (!take(o.tlsCert))
                return false;
        } else if (name == "--tls-key") {
            if (!take(o.tlsKey))
                return false;
        } else if (name == "--admin-token") {
            if (!take(o.adminToken))
                return false;
        } else if (name == "--demo-email") {
            if (!take(o.demoEmail))
                return false;
        } else if (name == "--demo-password") {
            if (!take(o.demoPassword))
                return false;
        } else if (name == "--timezone") {
            if (!take(o.timeZone))
                return false;
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    if (o.tlsCert.empty() != o.tlsKey.empty()) {
        error = "--tls-cert and --tls-key go together";
        return false;
    }
    if (o.demoEmail.find('@') == std::string::npos || o.demoPassword.empty()) {
        error = "--demo-email needs an address and --demo-password a text";
        return false;
    }
    if (o.dataDir.empty()) {
        error = "--data needs a folder";
        return false;
    }
    return true;
}
