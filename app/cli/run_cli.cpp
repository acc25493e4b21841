/*
 * Parses the arguments and hands the request to the encrypt or decrypt command, whose run() gives
 * the exit status.
 */
#include "app/cli/run_cli.h"

#include "app/cli/cli_options.h"
#include "app/cli/decrypt_command.h"
#include "app/cli/encrypt_command.h"

#include <iostream>

namespace varnelle {

int run_cli(const std::vector<std::string>& args)
{
    const parse_result parsed = parse_command_line(args);
    // Without a request the parser's own texts and status are the whole result.
    if (!parsed.request) {
        std::cout << parsed.out << std::flush;
        std::cerr << parsed.err << std::flush;
        return parsed.exit_status;
    }
    const cli_request& request = *parsed.request;
    if (request.mode == cli_mode::encrypt) {
        return encrypt_command(request).run();
    }
    return decrypt_command(request).run();
}

}  // namespace varnelle
