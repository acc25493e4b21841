// varnelle-cli on Windows: the command line and the console in UTF-8, the
// form every path and text inside the program takes, whatever the ANSI and
// OEM code pages are. Windows only.
#pragma once

#include <string>
#include <vector>

namespace varnelle {

// The arguments after the program name, from the wide command line: a name
// that the ANSI code page cannot hold arrives intact.
std::vector<std::string> utf8_arguments();

// While it lives, text written to the console is read as UTF-8; the
// console's own code page comes back afterwards.
class utf8_console {
public:
    utf8_console();
    ~utf8_console();
    utf8_console(const utf8_console&) = delete;
    utf8_console& operator=(const utf8_console&) = delete;

private:
    unsigned int saved_code_page_;
};

}  // namespace varnelle
