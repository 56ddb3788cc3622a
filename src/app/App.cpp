#include "app/App.h"

namespace tr {
int runApp(int, char**) { return 0; }
}
