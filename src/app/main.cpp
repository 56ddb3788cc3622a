/*
 * Hands the arguments to runApp, whose result becomes the exit code.
 */
#include "app/App.h"

int main(int argc, char** argv) { return tr::runApp(argc, argv); }
