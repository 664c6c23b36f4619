// Stands in for an installer: writes its arguments, one a line, to the file named by ORVALEN_RECORD_ARGS_TO.
// The list appears whole (written aside, then renamed), so a test can wait for the file.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const char* to = std::getenv("ORVALEN_RECORD_ARGS_TO");
    if (!to)
        return 2;
    const std::string part = std::string(to) + ".part";
    {
        std::ofstream out(part, std::ios::binary);
        for (int i = 1; i < argc; ++i)
            out << argv[i] << '\n';
        if (!out)
            return 1;
    }
    return std::rename(part.c_str(), to) == 0 ? 0 : 1;
}
