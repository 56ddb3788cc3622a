// The program: command line, settings, services, the boot scene and the frame loop.
#pragma once

namespace tr {
int runApp(int argc, char** argv);
}
