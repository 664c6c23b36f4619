#pragma once

#include <string>

struct Options {
    std::string host = "127.0.0.1";
    int port = 8787;
    std::string dataDir = "devserver-data";
    std::string tlsCert;
    std::string tlsKey;
    std::string adminToken; // empty: a random one is made and printed
    std::string demoEmail = "demo@acme.test";
    std::string demoPassword = "orvalen-demo";
    std::string timeZone; // empty: the machine's zone
};

// Reads the command line; on a mistake fills error and returns false. "--help" sets help.
bool parseOptions(int argc, char** argv, Options& options, std::string& error, bool& help);
const char* usageText();
