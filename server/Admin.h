// `halvern-server admin ...`: changes the server's data from the command line.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace halvern {

// args: everything after "admin", including "--db FILE".
// Returns the exit status: 0 done, 1 the change could not be made, 2 bad usage.
int runAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

void printAdminUsage(std::ostream& out);

}  // namespace halvern
